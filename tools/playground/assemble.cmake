# Writes playground.html: the page's template with the module's script, its
# WebAssembly inside it, put in place of @KARVELO_PLAYGROUND_MODULE@.
#   cmake -DTEMPLATE=playground.html.in -DMODULE=karvelo_playground.js -DOUTPUT=playground.html -P assemble.cmake
file(READ ${MODULE} KARVELO_PLAYGROUND_MODULE)
# The script goes inside a <script> element, which its first "</script" would end.
string(TOLOWER "${KARVELO_PLAYGROUND_MODULE}" lowered)
string(FIND "${lowered}" "</script" closing)
if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${MODULE} holds \"</script\" at ${closing}, which would end the page's script there")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
