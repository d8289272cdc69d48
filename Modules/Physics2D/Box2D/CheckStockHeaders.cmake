# Fails when a file of KB2_CHECKED_FILES includes a stock header of the world half: box2d.h,
# b2_world.h, b2_body.h, b2_fixture.h, b2_contact.h, b2_contact_manager.h, b2_world_callbacks.h,
# b2_broad_phase.h, b2_stack_allocator.h or a joint header. Included by kb2's CMakeLists and run
# as a script (cmake -DKB2_CHECKED_FILES=... -P).
set(kb2Forbidden "box2d|b2_world|b2_body|b2_fixture|b2_contact|b2_contact_manager|b2_world_callbacks|b2_broad_phase|b2_stack_allocator|b2_[a-z_]*joint")
foreach(file ${KB2_CHECKED_FILES})
    file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(${kb2Forbidden})\\.h[>\"]")
    if(hits)
        message(FATAL_ERROR "${file} includes a stock world header (${hits}); kb2 includes the library only "
            "through Modules/Physics2D/Box2D/StockCollision.h")
    endif()
endforeach()
