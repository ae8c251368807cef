# Writes OUTPUT, a header holding the page's files as byte arrays (VIEW_PAGE_HTML, _JS, _CSS),
# from the files under PAGE_DIR: the page is built into the program and nothing is fetched.
foreach(pair "HTML;index.html" "JS;view.js" "CSS;view.css")
  list(GET pair 0 symbol)
  list(GET pair 1 file)
  file(READ ${PAGE_DIR}/${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "constexpr unsigned char VIEW_PAGE_${symbol}[] = {\n${bytes}};\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Made by embed_page.cmake from arcpack/view/page/: do not edit.\n#pragma once\n\n${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
