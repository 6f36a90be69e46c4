/*
 * Holds the help text as one constant that lives as long as the program. Including the header
 * matters here: a const at namespace scope is otherwise private to its source file, and the extern
 * declaration seen first is what lets other sources link to it. The view is built from a literal,
 * so it owns nothing and needs no cleanup.
 */
#include "cli/usage_text.h"

namespace corvane::cli {

// A raw literal prints exactly as typed, line breaks and indentation included; it starts right
// after the opening parenthesis so that no blank line comes first. A closing parenthesis directly
// followed by a double quote would end it early. Defaults, ranges and exit statuses are typed by
// hand: 0, 1, 2 and 130 repeat the constants in exit_status.h, so a change there must be made here
// too. Descriptions start after 26 characters; --no-underrun-protection with its indent fills
// these, which is why its description starts on the next line.
const std::string_view kUsageText = R"(Usage: corvane-cli [OPTIONS] COMMAND [FILES...]

Burns audio CDs and controls CD/DVD recorders from a terminal.

Commands:
  drives                  list the drives, one entry a line
  caps                    the drive's identity, capabilities, speeds, buffer, write
                          methods and the disc in it
  speeds                  the write speeds the drive accepts, fastest first
  burn CUE                burn the compilation of a cue sheet
  burn AUDIO...           burn one audio track per audio file (WAV, FLAC, Ogg, Opus, MP3,
                          AIFF), each with a 2-second pregap
  check CUE|AUDIO...      load and lay out a compilation without a drive: its tracks,
                          their lengths, and whether --method can burn it
  erase --quick|--full    erase a rewritable disc
  load | eject            close or open the tray
  ready                   tell whether the drive is ready

Drive options:
  --drive DRIVE           a drive list entry, its address (0:1:0) or its device
                          (/dev/sr0); default: the first drive
  --virtual               use the virtual recorder (CORVANE_ASPI_LIBRARY, when set,
                          names its provider library)
  --log                   print the drive layer's log lines as they come

Burn options:
  --method sao|dao|tao    write method: sao (and dao) session at once, the whole disc
                          in one go with its cue sheet; tao track at once (default: sao)
  --speed N|max           write speed as a CD factor (default: max)
  --test                  test write: the laser stays off, nothing is recorded
  --finalize              track at once: close the disc, nothing can be added later (a
                          disc burned session at once is always closed)
  --opc                   ask the drive for power calibration before each track
  --cache MIB             read-ahead cache size in MiB, 2 to 1024 (default: 4)
  --no-underrun-protection
                          do not ask the drive for buffer underrun protection
  --eject                 eject the disc when the burn (and its check) succeeded
  --verify                read the disc back after the burn and compare every sector
                          with what was sent
  --read-offset SAMPLES   the drive's audio read offset for --verify, in samples
                          (default 0). A real drive returns audio shifted by its read
                          offset; without the right value every sector differs.
  --title TEXT            the disc's CD-TEXT title (over the cue sheet's TITLE)
  --performer TEXT        the disc's CD-TEXT performer (over the cue sheet's PERFORMER)
  --no-cd-text            write no CD-TEXT. CD-TEXT (the cue sheet's TITLE, PERFORMER,
                          SONGWRITER or CDTEXTFILE, or the audio files' tags) is written
                          session at once when the drive can; track at once writes none,
                          and refuses the burn when --title or --performer asks for it.
                          The catalog number and ISRCs are written by both methods.

  -h, --help              show this help
  -V, --version           show the version

Exit status: 0 when the job succeeded (and verified, with --verify), 1 when it
failed, 2 for wrong usage, 130 when Ctrl-C, SIGTERM or SIGHUP stopped a burn (the
drive is still flushed and the disc closed; it may be unusable).
)";

}  // namespace corvane::cli
