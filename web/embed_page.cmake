# Puts the style, the scripts and both tool modules into page.html, making
# one file that needs no other. Each script goes in a <script> element, so
# none may contain what would end that element early.
cmake_minimum_required(VERSION 3.25)
set(page_limit 307200)

file(READ ${SOURCE_DIR}/page.html page)
foreach(part IN ITEMS
    "STYLE:${SOURCE_DIR}/page.css" "PAGE_SCRIPT:${SOURCE_DIR}/page.js"
    "TOOL_WORKER:${SOURCE_DIR}/tool_worker.js" "INDEX_WORKER:${SOURCE_DIR}/index_worker.js"
    "VESPIN_MODULE:${VESPIN_JS}" "PLOVAN_MODULE:${PLOVAN_JS}")
  string(FIND "${part}" ":" colon)
  string(SUBSTRING "${part}" 0 ${colon} key)
  math(EXPR after "${colon} + 1")
  string(SUBSTRING "${part}" ${after} -1 path)
  file(READ ${path} text)
  string(TOLOWER "${text}" lower)
  foreach(bad IN ITEMS "</script" "<!--" "</style")
    string(FIND "${lower}" "${bad}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${path} contains ${bad}, which would end its element early")
    endif()
  endforeach()
  string(FIND "${page}" "@${key}@" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "page.html has no @${key}@")
  endif()
  string(REPLACE "@${key}@" "${text}" page "${page}")
endforeach()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")

file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
if(size GREATER page_limit)
  message(FATAL_ERROR "vespin-plovan.html has ${size} bytes, more than ${page_limit}")
endif()
message(STATUS "vespin-plovan.html: ${size} bytes")
