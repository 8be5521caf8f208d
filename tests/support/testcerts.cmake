# Makes the test backend's certificates (test-only): a trusted CA, an untrusted CA, one leaf
# key and leaf certificates for the fixed hosts. Other hosts are signed at test time.
# cmake -DOPENSSL=<exe> -DCONFIG=<testcerts.cnf> -DOUT=<dir> -DHOSTS=<a;b> -P testcerts.cmake

function(run)
    execute_process(COMMAND ${OPENSSL} ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error
                    OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed: ${error}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${OUT}/hosts)
configure_file(${CONFIG} ${OUT}/openssl.cnf COPYONLY)
foreach(ca ca untrusted-ca)
    run(ecparam -name prime256v1 -genkey -noout -out ${OUT}/${ca}.key)
    run(req -new -x509 -config ${OUT}/openssl.cnf -extensions ca -key ${OUT}/${ca}.key
        -subj "/CN=VOMU ${ca} (test only)" -days 7300 -out ${OUT}/${ca}.pem)
endforeach()
run(ecparam -name prime256v1 -genkey -noout -out ${OUT}/leaf.key)
foreach(host ${HOSTS})
    run(req -new -x509 -config ${OUT}/openssl.cnf -extensions leaf -key ${OUT}/leaf.key
        -CA ${OUT}/ca.pem -CAkey ${OUT}/ca.key -subj "/CN=${host}"
        -addext "subjectAltName=DNS:${host}" -days 3650 -out ${OUT}/hosts/${host}.pem)
endforeach()
