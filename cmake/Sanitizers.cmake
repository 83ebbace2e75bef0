# -DORLENTA_SANITIZE=address,undefined  or  -DORLENTA_SANITIZE=thread
if(ORLENTA_SANITIZE)
    add_compile_options(-fsanitize=${ORLENTA_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${ORLENTA_SANITIZE})
    if(ORLENTA_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
