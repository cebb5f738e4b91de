#' Convert an R value to TOON text
#'
#' Scalars become bare values, atomic vectors `[n]:` lists of items, named
#' lists objects, unnamed lists list arrays, data frames tabular arrays, and
#' dates, date-times and factors quoted text.
#'
#' @param x An R value.
#' @param pretty Write line breaks and indentation (`TRUE`) or the compact
#'   form with neither (`FALSE`).
#' @param indent Spaces per indentation step.
#' @param strict Refuse `NaN`, `NA_real_` and infinite doubles (`TRUE`), or
#'   write them as `null` (`FALSE`).
#' @return A length-one character vector of class `"toon"`.
#' @seealso [from_toon()] to read it back, [write_toon()] to write a file.
#' @examples
#' to_toon(list(id = 7L, tags = c("a", "b"), score = 1.5))
#' to_toon(c(1, 2.5), pretty = FALSE)
#' @export
to_toon <- function(x, pretty = TRUE, indent = 2L, strict = TRUE) {
  check_flag(pretty)
  indent <- check_whole(indent, min = 0)
  check_flag(strict)
  .Call(C_to_toon, x, pretty, indent, strict)
}

#' Methods for TOON text
#'
#' `print()` writes the text as it is, adding one final line feed only when
#' the text lacks one; `format()` gives its lines; `as.character()` drops the
#' class.
#'
#' @param x A `"toon"` object, as returned by [to_toon()].
#' @param ... Ignored.
#' @return `print()` returns `x` invisibly; `format()` a character vector of
#'   lines; `as.character()` a plain length-one character vector.
#' @examples
#' x <- to_toon(list(a = 1L, b = "x"))
#' print(x)
#' format(x)
#' as.character(x)
#' @name toon-methods
NULL

#' @rdname toon-methods
#' @export
print.toon <- function(x, ...) {
  text <- as.character(x)
  if (length(text) == 1L && !is.na(text)) {
    cat(text)
    if (!endsWith(text, "\n")) cat("\n")
  }
  invisible(x)
}

#' @rdname toon-methods
#' @export
format.toon <- function(x, ...) {
  text <- as.character(x)
  if (length(text) != 1L || is.na(text) || !nzchar(text)) return(character())
  strsplit(text, "\n", fixed = TRUE)[[1L]]
}

#' @rdname toon-methods
#' @export
as.character.toon <- function(x, ...) {
  as.vector(unclass(x), "character")
}

#' Write an R value to a TOON file
#'
#' Writes exactly the bytes of [to_toon()]: UTF-8, line feeds only, no
#' re-encoding and no newline translation.
#'
#' @inheritParams to_toon
#' @param file Where to write: a path (`"~"` expanded), compressed when its
#'   name ends in `.gz`, `.bz2`, `.xz` or `.zst` (gzip, bzip2, xz or zstd at
#'   their tools' default levels), or a connection. An existing file is
#'   replaced; a compressed file is written under a temporary name beside it
#'   and renamed into place once complete, so that a failure never leaves a
#'   partial file under its name. A connection that is not open is opened in
#'   binary mode and closed afterwards; one that is open is left open, and
#'   written as text when it was opened in text mode (as [stdout()] is).
#' @return `x`, invisibly.
#' @seealso [read_toon()] to read it back; [write_toon_df()] for data frames.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' write_toon(list(id = 1L, name = "Ada"), f)
#' readLines(f)
#' unlink(f)
#' @export
write_toon <- function(x, file, pretty = TRUE, indent = 2L, strict = TRUE) {
  target <- check_output(file, "file")
  check_flag(pretty)
  indent <- check_whole(indent, min = 0)
  check_flag(strict)
  output <- prepare_io(target, urls = FALSE)
  on.exit(release(output), add = TRUE)
  .Call(C_write_toon, x, output$value, pretty, indent, strict)
  invisible(x)
}

#' Write a data frame to a TOON file as a tabular array
#'
#' The file holds one tabular array: a header `[n]{names}:` and one line per
#' row, cells separated by `", "`. Numbers are written with 17 significant
#' digits, strings and factor levels quoted, missing values as `null`.
#'
#' @param df A data frame.
#' @inheritParams write_toon
#' @return `df`, invisibly.
#' @seealso [read_toon_df()] to read it back; [toon_stream_writer()] to write
#'   a large table in batches.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' write_toon_df(data.frame(id = 1:3, name = c("a", "b", "c")), f)
#' readLines(f)
#' unlink(f)
#' @export
write_toon_df <- function(df, file, pretty = TRUE, indent = 2L, strict = TRUE) {
  if (!is.data.frame(df)) {
    stop(sprintf("`df` must be a data frame, not %s", describe(df)), call. = FALSE)
  }
  target <- check_output(file, "file")
  check_flag(pretty)
  indent <- check_whole(indent, min = 0)
  check_flag(strict)
  output <- prepare_io(target, urls = FALSE)
  on.exit(release(output), add = TRUE)
  .Call(C_write_toon_df, df, output$value, TRUE, pretty, indent, strict)
  invisible(df)
}
