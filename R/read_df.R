#' Read a tabular TOON array into a data frame
#'
#' `read_toon_df()` reads a file and `from_toon_df()` text; both read one
#' tabular array (a header `[N]{a,b,...}:` followed by one comma-separated
#' row per line) straight into a data frame, without building nested R
#' values. Column types are inferred from the cells: `null` is `NA`,
#' `true`/`false` logical, whole numbers in R's integer range integer, other
#' numbers double, anything else character; a column takes the widest type
#' among its cells.
#'
#' Rows with more fields than the header add columns named `V` and their
#' position (unless `ragged_rows = "error"`); rows with fewer are padded with
#' `NA`. Every non-blank, non-comment line after the header is read as a row.
#'
#' @inheritParams from_toon
#' @param x TOON text: one string, a character vector of lines (joined with
#'   line feeds), or a raw vector of its bytes.
#' @param key `NULL` to read the first tabular array of the document, or the
#'   key under which the array stands (`key:` followed by the array).
#' @param col_types `NULL`, or a named character vector giving starting types
#'   of columns by name: `"logical"`, `"integer"`, `"double"` or
#'   `"character"`. Cells that do not fit still widen the column.
#' @param ragged_rows `"expand_warn"` to expand and pad ragged rows with a
#'   warning, or `"error"` to refuse any row whose width differs from the
#'   header's.
#' @param n_mismatch `"warn"` or `"error"` when the declared row count
#'   differs from the rows read.
#' @param max_extra_cols Most columns that ragged rows may add in total;
#'   `Inf` for no limit, `0` to refuse any.
#' @param strict Refuse tab characters in the indentation of rows.
#' @param allow_comments Skip lines starting with `#` or `//` and cut
#'   trailing `#` comments outside quotes.
#' @param allow_duplicate_keys Accepted for symmetry with `from_toon()`; the
#'   tabular reader does not look at it.
#' @param warn Raise warnings for count mismatches and ragged rows.
#' @return A data frame with one column per header field (then any added
#'   `V` columns) and one row per row line.
#' @seealso [toon_stream_rows()] to read large files in batches.
#' @examples
#' df <- from_toon_df("[2]{id,name}:\n  1, \"a\"\n  2, \"b\"")
#' str(df)
#' f <- tempfile(fileext = ".toon")
#' writeLines(c("users:", "  [2]{id,score}:", "    1, 2.5", "    2, null"), f)
#' read_toon_df(f, key = "users")
#' unlink(f)
#' @export
read_toon_df <- function(file, key = NULL, col_types = NULL,
                         ragged_rows = c("expand_warn", "error"), n_mismatch = c("warn", "error"),
                         max_extra_cols = Inf, strict = TRUE, allow_comments = TRUE,
                         allow_duplicate_keys = TRUE, warn = TRUE) {
  file <- check_input(file)
  a <- table_read_args(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                       allow_comments, allow_duplicate_keys, warn)
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  .Call(C_read_toon_df, input$value, a$key, a$strict, a$allow_comments, a$allow_duplicate_keys,
        a$warn, a$col_types, a$ragged_rows, a$n_mismatch, a$max_extra_cols)
}

#' @rdname read_toon_df
#' @export
from_toon_df <- function(x, key = NULL, col_types = NULL,
                         ragged_rows = c("expand_warn", "error"), n_mismatch = c("warn", "error"),
                         max_extra_cols = Inf, strict = TRUE, allow_comments = TRUE,
                         allow_duplicate_keys = TRUE, warn = TRUE) {
  text <- check_document(x)
  a <- table_read_args(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                       allow_comments, allow_duplicate_keys, warn)
  .Call(C_from_toon_df, text, a$key, a$strict, a$allow_comments, a$allow_duplicate_keys,
        a$warn, a$col_types, a$ragged_rows, a$n_mismatch, a$max_extra_cols)
}

# The arguments that the data-frame readers and the row streamer share.
table_read_args <- function(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                            allow_comments, allow_duplicate_keys, warn) {
  if (!is.null(key)) check_string(key)
  list(
    key = key,
    col_types = check_col_types(col_types),
    ragged_rows = check_choice(ragged_rows, c("expand_warn", "error"), "ragged_rows"),
    n_mismatch = check_choice(n_mismatch, c("warn", "error"), "n_mismatch"),
    max_extra_cols = check_number(max_extra_cols, min = 0),
    strict = check_flag(strict),
    allow_comments = check_flag(allow_comments),
    allow_duplicate_keys = check_flag(allow_duplicate_keys),
    warn = check_flag(warn)
  )
}

col_type_names <- c("logical", "integer", "double", "character")

check_col_types <- function(col_types) {
  if (is.null(col_types) || (is.character(col_types) && length(col_types) == 0L)) return(NULL)
  accepted <- paste0('"', col_type_names, '"', collapse = ", ")
  nms <- names(col_types)
  if (!is.character(col_types) || is.null(nms) || anyNA(nms) || !all(nzchar(nms))) {
    abort_argument(sprintf("`col_types` must be a named character vector of types (%s), not %s",
                 accepted, describe(col_types)))
  }
  bad <- col_types[is.na(col_types) | !(col_types %in% col_type_names)]
  if (length(bad)) {
    abort_argument(sprintf("`col_types` holds unknown type %s for column `%s`; accepted types are %s",
                 describe(unname(bad[1L])), names(bad)[1L], accepted))
  }
  col_types
}
