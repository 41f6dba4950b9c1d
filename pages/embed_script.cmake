# Writes the script IN as the text of pages::arena_script() into OUT.
file(READ ${IN} text)
if(text MATCHES "\\)JS\"")
  message(FATAL_ERROR "${IN} holds )JS\", which would end the string early")
endif()
file(WRITE ${OUT} "#include \"pages/arena_script.h\"\n\nnamespace pages {\n\n"
                  "const char* arena_script() {\n  return R\"JS(${text})JS\";\n}\n\n}  // namespace pages\n")
