# -DORLENTA_SANITIZE=address,undefined  or  -DORLENTA_SANITIZE=thread
# Line tables (-g1) are all a report's stack trace needs, and they keep the sanitized
# framework build much faster and smaller than full debug information.
if(ORLENTA_SANITIZE)
    add_compile_options(-fsanitize=${ORLENTA_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${ORLENTA_SANITIZE})
    if(ORLENTA_SANITIZE MATCHES "undefined")
        # Every finding stops the run, so no report can scroll past unnoticed.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
