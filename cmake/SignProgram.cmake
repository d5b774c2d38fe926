# Signs one program's image with Authenticode, in place:
#   cmake -DIMAGE=X.exe -DDESCRIPTION=X -DTOOL=osslsigncode -DPKCS12=file.p12
#         [-DPASSWORD_FILE=file] [-DTIMESTAMP_URL=url] -P SignProgram.cmake
# The signed image replaces the unsigned one only once it is complete. When
# signing fails the image is removed, so that a build that was asked to sign
# never leaves an unsigned program where a signed one is expected.
set(arguments sign -pkcs12 "${PKCS12}" -h sha256 -n "${DESCRIPTION}")
if(PASSWORD_FILE)
    list(APPEND arguments -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
    list(APPEND arguments -ts "${TIMESTAMP_URL}")
endif()
file(REMOVE "${IMAGE}.signed")
execute_process(COMMAND "${TOOL}" ${arguments} -in "${IMAGE}" -out "${IMAGE}.signed"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(REMOVE "${IMAGE}" "${IMAGE}.signed")
    message(FATAL_ERROR "Signing ${IMAGE} failed:\n${output}")
endif()
file(RENAME "${IMAGE}.signed" "${IMAGE}")
