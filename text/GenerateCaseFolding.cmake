# Writes the simple case-folding table of Unicode's CaseFolding.txt (statuses C and S: one code
# point folds to one code point) as C++ initialisers, one "{from, to}," pair a line, in the
# file's order, which is ascending by code point.
# Usage: cmake -DINPUT=CaseFolding.txt -DOUTPUT=CaseFoldingTable.inc -P GenerateCaseFolding.cmake
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")
file(STRINGS "${INPUT}" version LIMIT_COUNT 1)
set(body "// Generated from ${version} (statuses C and S) by GenerateCaseFolding.cmake.\n")
set(count 0)
foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" pair "${line}")
    string(APPEND body "{0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
    math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
    message(FATAL_ERROR "${INPUT} holds only ${count} simple case foldings")
endif()
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
