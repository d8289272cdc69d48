# Builds the game, plays it headless and checks the run; stops at the first step that fails.
set -e
B=${B:-../build/release/bin}
rsvg-convert --format png --output hero.png hero.svg
$B/kestu-content-build game.json --out Bundle/Data
$B/kestu-playc first.play --data Bundle/Data --screen 64x64@1 --out first.kits
KESTU_FMOD_OUTPUT=wav KESTU_FMOD_WAV=mix.wav KESTU_FMOD_WAV_MONO=1 KESTU_FMOD_TRACE=channels.txt \
    $B/kestu_player --kits-bundle Bundle --kits-virtual-time --kits-screen 64x64@1 --kits-script first.kits > log.txt 2>&1 ||
    { echo "The player failed: its log is log.txt"; exit 1; }
$B/kestu-playcheck first.expect --log log.txt --trace channels.txt --wav mix.wav --frames frames
