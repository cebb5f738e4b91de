#' wrenfold: read and write TOON
#'
#' TOON is a line-oriented, indentation-based text format for structured
#' data, with compact tabular arrays for data frames. wrenfold converts R
#' values to TOON and back, validates and reformats documents, and reads large
#' tabular files into data frames, in batches when they do not fit in memory.
#'
#' It reads and writes two layouts: its own, and the public format TOON 4.0;
#' readers tell them apart by themselves. See [toon-formats].
#'
#' Options:
#' * `wrenfold.format`: the layout the writers write, `"native"` (the
#'   default) or `"standard"`.
#' * `wrenfold.show_progress`: `FALSE` turns off the progress line of the
#'   streaming reader and writer in interactive sessions.
#'
#' @keywords internal
#' @useDynLib wrenfold, .registration = TRUE
"_PACKAGE"
