# SPDX-License-Identifier: MIT
# Writes OUTPUT: the page PAGE with its script tag for vgaflow.js replaced by
# the script SCRIPT itself, so that the page works as one file from disk.
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
set(tag "<script src=\"vgaflow.js\"></script>")
string(FIND "${page}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no ${tag} to replace")
endif()
string(TOLOWER "${script}" lower_script)
string(FIND "${lower_script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script and cannot be inlined")
endif()
string(REPLACE "${tag}" "<script>${script}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
