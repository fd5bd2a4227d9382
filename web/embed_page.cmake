# Puts the style, the scripts and both tool modules into page.html, making
# one file that needs no other. Each script goes in a <script> element, so
# none may contain what would end that element early. The page's script is
# its modules, each a file of web/page/ with one job, in the order in which
# they use each other; the messages and the Intel HEX reader are scripts of
# the page that the workers' sources take in too.
cmake_minimum_required(VERSION 3.25)
set(page_limit 307200)
set(page_modules
  formats files workers instruction_facts register_names listing_store listing_view selection
  navigation find listing_run converter page)
set(page_script_files)
foreach(module IN LISTS page_modules)
  list(APPEND page_script_files ${SOURCE_DIR}/page/${module}.js)
endforeach()

# Each file's text, checked; the parts of a placeholder joined.
function(read_parts out)
  set(joined "")
  foreach(path IN LISTS ARGN)
    file(READ ${path} text)
    string(TOLOWER "${text}" lower)
    foreach(bad IN ITEMS "</script" "<!--" "</style")
      string(FIND "${lower}" "${bad}" found)
      if(NOT found EQUAL -1)
        message(FATAL_ERROR "${path} contains ${bad}, which would end its element early")
      endif()
    endforeach()
    string(APPEND joined "${text}")
  endforeach()
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The files that each placeholder of page.html stands for.
set(parts_STYLE ${SOURCE_DIR}/page.css)
set(parts_PAGE_SCRIPT ${page_script_files})
set(parts_PROTOCOL_SCRIPT ${SOURCE_DIR}/protocol.js)
set(parts_INTEL_HEX_SCRIPT ${SOURCE_DIR}/intel_hex.js)
set(parts_TOOL_WORKER ${SOURCE_DIR}/tool_worker.js)
set(parts_INDEX_WORKER ${SOURCE_DIR}/index_worker.js)
set(parts_VESPIN_MODULE ${VESPIN_JS})
set(parts_PLOVAN_MODULE ${PLOVAN_JS})

file(READ ${SOURCE_DIR}/page.html page)
foreach(key STYLE PAGE_SCRIPT PROTOCOL_SCRIPT INTEL_HEX_SCRIPT TOOL_WORKER INDEX_WORKER VESPIN_MODULE PLOVAN_MODULE)
  read_parts(text ${parts_${key}})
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
