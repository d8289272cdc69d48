# Fails unless the README shows each file as it is: every line indented by four spaces (blank
# lines left blank), the whole file unbroken, so that the walk-through cannot drift from the
# game CI plays.
#   -DREADME=<README.md> -DFOLDER=<the example's folder> -DFILES=<paths in it, separated by |>
cmake_policy(VERSION 3.16)
file(READ ${README} readme)
string(REPLACE "|" ";" files "${FILES}")
foreach(name IN LISTS files)
    file(READ ${FOLDER}/${name} text)
    string(REGEX REPLACE "\n([^\n])" "\n    \\1" shown "\n${text}")
    string(FIND "${readme}" "${shown}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${README} does not show ${FOLDER}/${name} as it is (each line indented by four spaces)")
    endif()
endforeach()
