#' wrenfold: read and write TOON
#'
#' TOON is a line-oriented, indentation-based text format for structured
#' data, with compact tabular arrays for data frames. wrenfold converts R
#' values to TOON and back, validates and reformats documents, and reads large
#' tabular files into data frames, in batches when they do not fit in memory.
#'
#' @keywords internal
#' @useDynLib wrenfold, .registration = TRUE
"_PACKAGE"
