# cmake -DTEMPLATE=<in> -DOUTPUT=<file> -DPROGRAM=<torvane> -P Configure.cmake
# Writes OUTPUT from TEMPLATE with the words PROGRAM --completion-words
# prints (its commands, their options and arguments, the parameter table):
# @TORVANE_COMMANDS@, @TORVANE_PARAMETERS@, @TORVANE_WRITABLE@,
# @TORVANE_RATES@ and @TORVANE_VALUED@ as words, @TORVANE_OPTIONS@ and
# @TORVANE_ARGUMENTS@ as the entries of bash arrays by command.
execute_process(COMMAND ${PROGRAM} --completion-words OUTPUT_VARIABLE printed OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${printed}")
set(TORVANE_OPTIONS "")
set(TORVANE_ARGUMENTS "")
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields count)
  list(GET fields 0 kind)
  if(count EQUAL 2 AND kind MATCHES "^(commands|parameters|writable|rates|valued)$")
    string(TOUPPER ${kind} name)
    list(GET fields 1 TORVANE_${name})
  elseif(count EQUAL 3 AND kind MATCHES "^(options|arguments)$")
    list(GET fields 1 command)
    list(GET fields 2 words)
    string(TOUPPER ${kind} name)
    string(APPEND TORVANE_${name} "        [\"${command}\"]=\"${words}\"\n")
  else()
    message(FATAL_ERROR "${PROGRAM} --completion-words printed a line it should not: ${line}")
  endif()
endforeach()
foreach(name COMMANDS PARAMETERS WRITABLE RATES VALUED OPTIONS)
  if(NOT TORVANE_${name})
    message(FATAL_ERROR "${PROGRAM} --completion-words printed no ${name}")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" TORVANE_OPTIONS "${TORVANE_OPTIONS}")
string(REGEX REPLACE "\n$" "" TORVANE_ARGUMENTS "${TORVANE_ARGUMENTS}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
