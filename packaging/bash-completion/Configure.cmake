# cmake -DTEMPLATE=<in> -DOUTPUT=<file> -DNAMES_PROGRAM=<program> -P Configure.cmake
# Writes OUTPUT from TEMPLATE with @TORVANE_PARAMETER_NAMES@ and
# @TORVANE_WRITABLE_PARAMETER_NAMES@ the two lines NAMES_PROGRAM prints.
execute_process(COMMAND ${NAMES_PROGRAM} OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${names}")
list(LENGTH lines count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "${NAMES_PROGRAM} printed ${count} lines, not the names and the writable names")
endif()
list(GET lines 0 TORVANE_PARAMETER_NAMES)
list(GET lines 1 TORVANE_WRITABLE_PARAMETER_NAMES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
