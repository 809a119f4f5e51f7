#!/usr/bin/env bash
# Installs what is missing, builds the library and the example host, and encodes a first stream.
source "$(dirname "$0")/common.sh"

install_packages "${build_packages[@]}" ffmpeg
configure_and_build build

example=$root/build/examples/mp4enc_example
stream=$root/build/example.m4v
echo
"$example" 102 "$stream"
ffmpeg -nostdin -loglevel fatal -y -f m4v -i "$stream" -frames:v 1 "${stream%.m4v}.png" ||
  fail "FFmpeg cannot decode $stream"

cat <<END

That is one second of 1080p25. FFmpeg has decoded its first picture into
  ${stream%.m4v}.png
To play it:
  ffplay -loglevel fatal -loop 0 -f m4v ${stream@Q}
To encode a clip of your own:
  ffmpeg -i clip.mov -s 1920x1080 -r 25 -pix_fmt yuv422p16le -f rawvideo - |
    ${example@Q} 102 clip.m4v -
END
