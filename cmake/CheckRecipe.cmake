# Checks a removal recipe before it is built in: it must be code page 949 text
# without NUL bytes.
#   include(CheckRecipe) then purgex_check_recipe(path why)   (why is empty when fine)
#   cmake -DRECIPE=in.ini -DOUTPUT=out.ini -P CheckRecipe.cmake   checks, then copies
function(purgex_check_recipe recipe out_why)
    set(${out_why} "" PARENT_SCOPE)
    if(NOT EXISTS "${recipe}")
        set(${out_why} "Purgex recipe \"${recipe}\" does not exist" PARENT_SCOPE)
        return()
    endif()
    file(SIZE "${recipe}" size)
    execute_process(COMMAND sh -c "tr -d '\\000' < \"$1\" | wc -c" sh "${recipe}"
                    OUTPUT_VARIABLE without_nul OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT without_nul EQUAL size)
        set(${out_why} "Purgex recipe \"${recipe}\" holds a NUL byte; a recipe is text" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND iconv -f CP949 -t UTF-8 "${recipe}" OUTPUT_QUIET ERROR_VARIABLE error
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(STRIP "${error}" error)
        set(${out_why} "Purgex recipe \"${recipe}\" is not valid code page 949 text (${error})" PARENT_SCOPE)
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED RECIPE)
    purgex_check_recipe("${RECIPE}" why)
    if(why)
        message(FATAL_ERROR "${why}")
    endif()
    if(OUTPUT)
        # The copy is the build's stamp of the check: it must be newer than the recipe.
        file(COPY_FILE "${RECIPE}" "${OUTPUT}")
        file(TOUCH "${OUTPUT}")
    endif()
endif()
