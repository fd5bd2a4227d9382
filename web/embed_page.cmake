# Makes one file that needs no other from page.html: the style, the page's
# script, the workers' scripts and both tools' loaders go into it. esbuild
# bundles the ES modules of web/page/ into the page's script, with both
# tools' WebAssembly as bytes, and each worker's modules into its script,
# all minified. Each script goes in a <script> element, so none may contain
# what would end that element early.
cmake_minimum_required(VERSION 3.25)
set(page_limit 409600)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs esbuild from the source folder, so that the metafile names the
# sources by their paths in it.
function(run_esbuild)
  execute_process(COMMAND ${ESBUILD} ${ARGN} --log-level=warning
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "esbuild failed on ${ARGV0}")
  endif()
endfunction()

# The page's entry: both tools' WebAssembly, then the page's modules.
# Each tool's WebAssembly lies next to its loader, under the loader's name.
foreach(loader IN ITEMS ${VESPIN_JS} ${PLOVAN_JS} ${VESPIN_SOURCE_JS})
  get_filename_component(wasm_dir ${loader} DIRECTORY)
  get_filename_component(wasm_name ${loader} NAME_WLE)
  file(COPY_FILE ${wasm_dir}/${wasm_name}.wasm ${WORK_DIR}/${wasm_name}.wasm)
endforeach()
file(WRITE ${WORK_DIR}/entry.js
  "import vespin from './vespin.wasm';\n"
  "import plovan from './plovan.wasm';\n"
  "import vespinSource from './vespin-source.wasm';\n"
  "import { provideWasm } from '${SOURCE_DIR}/page/workers.js';\n"
  "import '${SOURCE_DIR}/page/page.js';\n"
  "provideWasm({ vespin, plovan, vespinSource });\n")
set(bundle_options --bundle --format=iife --minify --charset=utf8)
run_esbuild(${WORK_DIR}/entry.js ${bundle_options} --loader:.wasm=binary
  --metafile=${WORK_DIR}/page.meta.json --outfile=${WORK_DIR}/page.js)
run_esbuild(tool_worker.js ${bundle_options} --outfile=${WORK_DIR}/tool_worker.js)
run_esbuild(index_worker.js ${bundle_options} --outfile=${WORK_DIR}/index_worker.js)
# The loaders are scripts whose factory, createVespin or createPlovan, the
# tool worker calls by name: minified as they are, without renaming it.
run_esbuild(${VESPIN_JS} --minify --charset=utf8 --outfile=${WORK_DIR}/vespin.js)
run_esbuild(${PLOVAN_JS} --minify --charset=utf8 --outfile=${WORK_DIR}/plovan.js)
run_esbuild(${VESPIN_SOURCE_JS} --minify --charset=utf8 --outfile=${WORK_DIR}/vespin-source.js)

# esbuild leaves out, without a word, a module that nothing imports: every
# module of web/page/ must be in the page.
file(READ ${WORK_DIR}/page.meta.json meta)
file(GLOB page_modules RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/page/*.js)
foreach(module IN LISTS page_modules)
  string(JSON found ERROR_VARIABLE missing GET "${meta}" inputs ${module})
  if(missing)
    message(FATAL_ERROR "${module} is not part of the page: no module imports it")
  endif()
endforeach()

# Each file's text, checked.
function(read_part out path)
  file(READ ${path} text)
  string(TOLOWER "${text}" lower)
  foreach(bad IN ITEMS "</script" "<!--" "</style")
    string(FIND "${lower}" "${bad}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${path} contains ${bad}, which would end its element early")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The file that each placeholder of page.html stands for.
set(part_STYLE ${SOURCE_DIR}/page.css)
set(part_PAGE_SCRIPT ${WORK_DIR}/page.js)
set(part_TOOL_WORKER ${WORK_DIR}/tool_worker.js)
set(part_INDEX_WORKER ${WORK_DIR}/index_worker.js)
set(part_VESPIN_MODULE ${WORK_DIR}/vespin.js)
set(part_PLOVAN_MODULE ${WORK_DIR}/plovan.js)
set(part_VESPIN_SOURCE_MODULE ${WORK_DIR}/vespin-source.js)

file(READ ${SOURCE_DIR}/page.html page)
foreach(key STYLE PAGE_SCRIPT TOOL_WORKER INDEX_WORKER VESPIN_MODULE PLOVAN_MODULE VESPIN_SOURCE_MODULE)
  read_part(text ${part_${key}})
  string(FIND "${page}" "@${key}@" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "page.html has no @${key}@")
  endif()
  string(REPLACE "@${key}@" "${text}" page "${page}")
endforeach()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")

# The base64 of the bytes that the hexadecimal digits `hex` spell.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" digits)
  set(text "")
  set(at 0)
  while(at LESS digits)
    string(SUBSTRING "${hex}" ${at} 6 chunk)
    string(LENGTH "${chunk}" length)
    set(padded "${chunk}000000")
    string(SUBSTRING "${padded}" 0 6 padded)
    math(EXPR value "0x${padded}")
    math(EXPR sextets "(${length} * 4 + 5) / 6")
    foreach(k 0 1 2 3)
      if(k LESS sextets)
        math(EXPR index "(${value} >> (18 - 6 * ${k})) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND text "${char}")
      else()
        string(APPEND text "=")
      endif()
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The page's one script that runs from the page itself is allowed by its
# hash alone (the others are text that the workers and the loader of
# vespin's tables read).
set(script_start "<script>\n'use strict';")
string(FIND "${page}" "${script_start}" start)
math(EXPR start "${start} + 8")
string(SUBSTRING "${page}" ${start} -1 rest)
string(FIND "${rest}" "</script>" length)
string(SUBSTRING "${rest}" 0 ${length} script)
string(SHA256 digest "${script}")
hex_to_base64(${digest} script_hash)
string(REPLACE "@PAGE_SCRIPT_HASH@" "sha256-${script_hash}" page "${page}")

file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
if(size GREATER page_limit)
  message(FATAL_ERROR "vespin-plovan.html has ${size} bytes, more than ${page_limit}")
endif()
message(STATUS "vespin-plovan.html: ${size} bytes")
