# kits_quality_preference(<home> <level>): the simulated home's user defaults name the quality level
# the player starts with ("KestuGraphicsQuality", as a player's own choice would). Headless runs
# take the builder's "High" level (3): the default "Ultra" level multisamples the display surface
# and forces anisotropic filtering, which costs the software rasteriser most of a frame.
function(kits_quality_preference home level)
    file(WRITE ${home}/Library/Preferences/kestu_player.json
        "{\"format\":\"kits-user-defaults\",\"version\":1,\"values\":{\"KestuGraphicsQuality\":{\"t\":\"i\",\"v\":${level}}}}")
endfunction()
