#!/usr/bin/env bash
# Installs what is missing, builds the library and the example host, and encodes a first stream.
source "$(dirname "$0")/common.sh"

install_packages "${build_packages[@]}" ffmpeg
configure_and_build build

example=$root/build/examples/mp4enc_example
stream=$root/build/example.m4v
mov=${stream%.m4v}.mov
echo
"$example" 102 "$stream"
ffmpeg -nostdin -loglevel fatal -y -f m4v -i "$stream" -frames:v 1 "${stream%.m4v}.png" ||
  fail "FFmpeg cannot decode $stream"

cat <<END

That is one second of 1080p25. FFmpeg has decoded its first picture into
  ${stream%.m4v}.png
FFmpeg gives every picture of such a stream the time stamp 0, so tell it the rate. To play it:
  ffplay -loglevel fatal -f m4v -framerate 25 -sync video -vf setpts=N/FRAME_RATE/TB ${stream@Q}
To put it into a QuickTime file as it is:
  ffmpeg -f m4v -framerate 25 -i ${stream@Q} -c copy -bsf:v setts=ts=N/25/TB ${mov@Q}
(The host's guide, docs/host-guide.md, has the commands for other rates and for transcoding.)
To encode a clip of your own:
  ffmpeg -i clip.mov -s 1920x1080 -r 25 -pix_fmt yuv422p16le -f rawvideo - |
    ${example@Q} 102 clip.m4v -
END
