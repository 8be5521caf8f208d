# The base URL of the callable Cloud Functions has no default: a client built with a real
# firebase.json and a host that nobody chose would send its users' ID tokens there. The project
# includes this file; it also runs on its own, as the configuration tests do:
#   cmake -DVOMU_FIREBASE_CONFIG=<file> [-DVOMU_FUNCTIONS_BASE_URL=<url>] -P functionsbaseurl.cmake

# Whether the file's apiKey is unfilled by the client's own test: missing, not a string, blank,
# or beginning with "INSERISCI" (as stored, letter case kept). Such a client never signs in.
function(vomu_placeholder_config file result)
    set(placeholder TRUE)
    if(EXISTS "${file}")
        file(READ "${file}" text)
        string(JSON type ERROR_VARIABLE json_error TYPE "${text}" apiKey)
        if(NOT json_error AND type STREQUAL "STRING")
            string(JSON key GET "${text}" apiKey)
            string(STRIP "${key}" trimmed)
            if(NOT trimmed STREQUAL "" AND NOT key MATCHES "^INSERISCI")
                set(placeholder FALSE)
            endif()
        endif()
    endif()
    set(${result} ${placeholder} PARENT_SCOPE)
endfunction()

# Stops the configuration when a real configuration comes without the functions' URL, or when
# the URL is not an https URL ending in "/" (it is compiled into a C++ string as it is).
function(vomu_check_functions_base_url config url)
    if(url STREQUAL "")
        vomu_placeholder_config("${config}" placeholder)
        if(NOT placeholder)
            message(FATAL_ERROR "${config} holds a real configuration, so the client needs the "
                "base URL of the project's callable Cloud Functions, and there is no default. "
                "Pass it when configuring: "
                "-DVOMU_FUNCTIONS_BASE_URL=https://<region>-<project>.cloudfunctions.net/")
        endif()
    elseif(NOT url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/([A-Za-z0-9._~%-]+/)*$")
        message(FATAL_ERROR "VOMU_FUNCTIONS_BASE_URL must be an https URL ending in '/', such as "
            "https://europe-west1-my-project.cloudfunctions.net/ (given: ${url})")
    endif()
endfunction()

# Compiles url into target as the callable functions' base URL of that executable; an empty
# url leaves it without one, and the client then refuses to call them.
function(vomu_add_functions_base_url target url)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_functionsbaseurl.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT
        "extern const char vomuFunctionsBaseUrl[];\nconst char vomuFunctionsBaseUrl[] = \"${url}\";\n")
    target_sources(${target} PRIVATE ${source})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vomu_check_functions_base_url("${VOMU_FIREBASE_CONFIG}" "${VOMU_FUNCTIONS_BASE_URL}")
endif()
