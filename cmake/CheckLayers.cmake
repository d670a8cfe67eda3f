# The app's layers point down only. Linking catches a call that runs up a
# layer; this catches the include itself, also of a header that has nothing to
# link. Run as a test: cmake -DSOURCE_DIR=<top> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder (of the app, and of its tests) with the app folders it may include.
set(ground common)
set(kit ${ground} chat-kit)
set(pages ${ground} consultation-pages/contracts consultation-pages/forms consultation-pages/services)
set(screens ${kit} ${pages} chat-screens)
set(room ${screens} consultation/room)
set(shell ${room} app)

set(rules
  "ios/common" ground
  "ios/chat-kit" kit
  "ios/consultation-pages/contracts" pages
  "ios/consultation-pages/forms" pages
  "ios/consultation-pages/services" pages
  "ios/chat-screens" screens
  "ios/consultation/room" room
  "ios/app" shell
  "tests/common" ground
  "tests/chatkit" kit
  "tests/consultation-pages/contracts" pages
  "tests/consultation-pages/forms" pages
  "tests/consultation-pages/services" pages
  "tests/chatscreens" screens
  "tests/consultation/room" room
  "tests/app" shell)

set(app_folders common chat-kit chat-screens consultation app main)
set(problems)
while(rules)
  list(POP_FRONT rules folder layer)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" path "${line}")
      string(REGEX MATCH "^[^/]+" top "${path}")
      if(NOT top IN_LIST app_folders)
        continue()
      endif()
      set(allowed FALSE)
      foreach(ok IN LISTS ${layer})
        string(LENGTH "${ok}/" n)
        string(SUBSTRING "${path}" 0 ${n} head)
        if(head STREQUAL "${ok}/")
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        list(APPEND problems "  ${rel} includes \"${path}\", above its layer")
      endif()
    endforeach()
  endforeach()
endwhile()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Includes that run up a layer (see the README's folder table):\n${text}")
endif()
message(STATUS "Every include of the app's layers points down.")
