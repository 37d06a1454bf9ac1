# SPDX-License-Identifier: MIT
# The emulated display's rate, vgaflow's default: the VGA's 125875/1796 Hz.
# Sourced by the benches.
vga_rate_numerator=125875
vga_rate_denominator=1796

# The ticks in $1 seconds at that rate, rounded down.
vga_frames() { echo $(($1 * vga_rate_numerator / vga_rate_denominator)); }
