# Writes a file's bytes as a C array: cmake -DINPUT=file -DOUTPUT=header
# -DNAME=identifier -P embed_bytes.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made by the build from ${INPUT}.\nstatic const unsigned char ${NAME}[] = {${bytes}};\n")
