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
#'   streaming reader and writer in interactive sessions.
#'
#' @keywords internal
#' @useDynLib wrenfold, .registration = TRUE
"_PACKAGE"
