# Checks a removal recipe before it is built in and copies it for the resource
# compiler: it must be code page 949 text without NUL bytes.
#   cmake -DRECIPE=in.ini -DOUTPUT=out.ini -P CheckRecipe.cmake   (OUTPUT optional)
if(NOT EXISTS "${RECIPE}")
    message(FATAL_ERROR "Purgex recipe \"${RECIPE}\" does not exist")
endif()
file(SIZE "${RECIPE}" size)
execute_process(COMMAND sh -c "tr -d '\\000' < \"$1\" | wc -c" sh "${RECIPE}"
                OUTPUT_VARIABLE without_nul OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT without_nul EQUAL size)
    message(FATAL_ERROR "Purgex recipe \"${RECIPE}\" holds a NUL byte; a recipe is text")
endif()
execute_process(COMMAND iconv -f CP949 -t UTF-8 "${RECIPE}" OUTPUT_QUIET ERROR_VARIABLE why
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    string(STRIP "${why}" why)
    message(FATAL_ERROR "Purgex recipe \"${RECIPE}\" is not valid code page 949 text (${why})")
endif()
if(OUTPUT)
    file(COPY_FILE "${RECIPE}" "${OUTPUT}" ONLY_IF_DIFFERENT)
endif()
