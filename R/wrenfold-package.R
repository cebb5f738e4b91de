#' wrenfold: read and write TOON
#'
#' TOON is a line-oriented, indentation-based text format for structured
#' data, with compact tabular arrays for data frames. wrenfold converts R
#' values to TOON and back, validates and reformats documents, and reads large
#' tabular files into data frames, in batches when they do not fit in memory.
#'
#' It reads and writes two layouts: the public format TOON 4.0, which its
#' writers write by default, and its own; readers tell them apart by
#' themselves. See [toon-formats].
#'
#' Options:
#' * `wrenfold.format`: the layout the writers write, `"standard"` (TOON
#'   4.0, the default) or `"native"`.
#' * `wrenfold.show_progress`: `FALSE` turns off the progress line of the
#'   readers and writers (`read_toon()`, `read_toon_df()`, `write_toon()`,
#'   `write_toon_df()` and the streaming ones) in interactive sessions.
#' * `wrenfold.max_line_bytes`: the longest line, in bytes, that any reader
#'   holds: 1 GiB (`2^30`) by default, far above real documents. A longer
#'   line (a damaged or hostile file, a compressed stream of zeros,
#'   `/dev/zero`) is an error naming the line and this option, before its
#'   memory is taken. Set a number of bytes, or `Inf` for no limit.
#'
#' Every reader and writer checks for an interrupt (Ctrl-C) between pieces
#' of its work, so long work stops within a fraction of a second, closes
#' its files and leaves no temporary file.
#'
#' Text that R strings cannot hold is refused in strict mode (the default)
#' with its line and column: NUL bytes, bytes that are not UTF-8, and
#' escapes of NUL or of a lone surrogate (`"\\u0000"`, `"\\ud83d"`). With
#' `strict = FALSE` NUL bytes and escapes of NUL are dropped, every other
#' offending byte or escape becomes U+FFFD, and one warning names the first
#' line changed.
#'
#' @keywords internal
#' @useDynLib wrenfold, .registration = TRUE
"_PACKAGE"
