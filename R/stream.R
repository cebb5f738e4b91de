#' Stream the rows of a tabular TOON file in batches
#'
#' Reads the table of a file in batches of `batch_size` rows and calls
#' `callback` on each batch, a data frame, in file order; only one batch is
#' held in memory at a time, besides what the callback returns. What the
#' callback returns comes back, as with readr's `read_csv_chunked()`: data
#' frames (a batch filtered, summarised) row-bound into one, any other
#' values as a list; `NULL` values are dropped. A TOON 4.0 list of objects
#' (see [read_toon_df()]) streams in batches of `batch_size` items, each
#' batch with the columns of the fields met so far. The rules are those of
#' [read_toon_df()], with
#' these differences: each batch infers its own column types (`col_types`
#' give starting types to the first batch only; factor, Date and POSIXct
#' columns and left-out columns apply to every batch), columns added by
#' ragged rows appear from the batch in which they are added, invalid native
#' header candidates are skipped, tabs in the indentation of native rows are
#' accepted, and warnings come after the last batch. With `format = "auto"`
#' a plain `[N]{...}:` table as the document's first line is judged on its
#' first row alone: read natively when that row is the native writer's (or
#' TOON 4.0 cannot read it), as TOON 4.0 otherwise, for the whole stream.
#'
#' @inheritParams read_toon_df
#' @param callback A function called with one argument, the batch. Its
#'   value is kept when it is not `NULL`: end a callback that works by its
#'   side effects (writing the batch elsewhere, adding to a total) with
#'   `NULL`, or every value it returns is held until the stream ends. An
#'   error in it stops the stream with the error "Callback error during
#'   streaming", which shows the callback's own message under it ("Caused by
#'   error: ...") and keeps the callback's condition as its `parent`.
#' @param batch_size Rows per batch; `0` delivers one row per batch.
#' @param n_max Most rows to deliver over the whole stream; the file is
#'   read no further than the last of them. `Inf` or `-1` delivers every
#'   row.
#' @param progress Show a progress line on the console (stderr) while the
#'   stream runs longer than two seconds: rows delivered, bytes read of the
#'   file's size and an estimate of the time left, redrawn between batches
#'   and cleared at the end. By default in interactive sessions only; set
#'   `options(wrenfold.show_progress = FALSE)` to turn it off everywhere.
#' @return The callback's values that are not `NULL`: when all of them are
#'   data frames, one data frame of their rows, their columns matched by
#'   name as [rbind()] matches them (a column that some of them lack is `NA`
#'   in their rows; columns come in the order they are first met, types
#'   combine as `rbind()` combines them, and row names are dropped);
#'   otherwise a list of the values, in batch order. When the callback only
#'   returned `NULL` (or was never called), `NULL`, invisibly.
#' @seealso [toon_stream_writer()] to write a file batch by batch;
#'   [toon-formats] for the two layouts.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' writeLines(c("[5]{id,score}:", paste0("  ", 1:5, ", ", c(1.5, 2, 2.5, 3, 3.5))), f)
#' # Keep the rows wanted from each batch, as readr's DataFrameCallback does.
#' toon_stream_rows(f, function(df) df[df$score > 2, ], batch_size = 2L)
#' # Any other value comes back as a list; NULL is dropped.
#' sums <- toon_stream_rows(f, function(df) sum(df$score), batch_size = 2L)
#' Reduce(`+`, sums)
#' total <- 0
#' toon_stream_rows(f, function(df) {
#'   total <<- total + nrow(df)
#'   NULL
#' }, n_max = 3, col_select = -id)
#' total
#' unlink(f)
#' @export
toon_stream_rows <- function(file, callback, batch_size = 10000L, key = NULL, col_types = NULL,
                             ragged_rows = c("expand_warn", "error"), n_mismatch = c("warn", "error"),
                             max_extra_cols = Inf, strict = TRUE, allow_comments = TRUE,
                             allow_duplicate_keys = TRUE, warn = TRUE, n_max = Inf, skip = 0,
                             col_select = NULL, na = character(), tz = "UTC", indent = 2L,
                             progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE)),
                             format = c("auto", "native", "standard")) {
  file <- check_input(file)
  check_function(callback)
  batch_size <- check_whole(batch_size, min = 0)
  col_select <- col_select_arg(substitute(col_select), function() col_select)
  options <- table_options(key, col_types, ragged_rows, n_mismatch, max_extra_cols, strict,
                           allow_comments, allow_duplicate_keys, warn, n_max, skip, col_select,
                           na, indent, format)
  options$batch_size <- batch_size
  tz <- check_string(tz)
  options$progress <- check_progress(progress)
  input <- prepare_io(file)
  on.exit(release(input), add = TRUE)
  total <- if (is.character(input$value)) file.size(input$value) else NA_real_
  p <- progress_start(progress, "Reading", total)
  on.exit(progress_done(p), add = TRUE)
  # The callback's values that are not NULL, in a list that doubles as it
  # fills.
  results <- vector("list", 8L)
  kept <- 0L
  deliver <- function(df, remaining = NA_real_) {
    progress_step(p, nrow(df), remaining)
    value <- callback(finish_frame(df, tz))
    if (!is.null(value)) {
      kept <<- kept + 1L
      if (kept > length(results)) length(results) <<- 2L * length(results)
      results[kept] <<- list(value)
    }
    NULL
  }
  .Call(C_stream_table, input$value, deliver, options)
  if (kept == 0L) return(invisible(NULL))
  bind_results(results[seq_len(kept)])
}

# The callback's values as one: data frames row-bound, columns matched by
# name (a column some of them lack is NA in their rows; the columns come in
# the order they are first met; types combine as rbind() combines them, and
# row names are dropped); anything else the list of the values.
bind_results <- function(results) {
  if (!all(vapply(results, is.data.frame, logical(1)))) return(results)
  columns <- unique(unlist(lapply(results, names), use.names = FALSE))
  same <- all(vapply(results, function(df) identical(names(df), columns), logical(1)))
  if (!same) {
    if (anyNA(columns) || !all(nzchar(columns)) ||
        any(vapply(results, function(df) anyDuplicated(names(df)) > 0L, logical(1)))) {
      abort_error("The callback's data frames have different columns, some without a name or named twice: they cannot be matched by name")
    }
    results <- lapply(results, function(df) {
      for (name in setdiff(columns, names(df))) df[[name]] <- rep(NA, nrow(df))
      df[columns]
    })
  }
  out <- do.call(rbind, unname(results))
  rownames(out) <- NULL
  out
}

#' Write a tabular TOON file batch by batch
#'
#' `toon_stream_writer()` opens a writer for a file; `toon_stream_write()`
#' appends the rows of a data frame; `close()` finishes the file, writing
#' the final row count into its header, and only then puts it under its
#' name. Each batch's columns are matched to `fields` by name (a batch
#' without names goes by position); a missing or extra column, a column
#' shorter or longer than the others (`list(id = 1:3, s = "a")` is refused,
#' not recycled) and a column a table cannot hold (a matrix, list,
#' data-frame, raw or complex column) are errors naming the column, raised
#' before any of the batch is written.
#'
#' With `format = "standard"` (the default) the file is TOON 4.0, byte for
#' byte what [write_toon_df()] writes for all the rows at once: `[42]{a,b}:`
#' with the exact count, which is known only at the end; a writer closed
#' without any batch writes the table of no rows, `[0]{a,b}:`. Text that is
#' not valid UTF-8 is an encoder error naming its column and row.
#'
#' With `format = "native"` the header is `[000000000042]{a,b}:` (the
#' count in 12 digits) and each row is indented, its cells separated by
#' `", "`: factors as their levels, doubles with 17 significant digits
#' (`inf` for infinities, `null` for `NA` and `NaN`), dates and date-times
#' as their numbers. A plain file is written as the batches come, in its
#' temporary file, and its count patched at `close()`.
#'
#' A compressed file (named `.gz`, `.bz2`, `.xz` or `.zst`), a TOON 4.0 file
#' or a connection cannot be patched: the rows wait in a temporary file
#' (beside the file, or in [tempdir()] for a connection) and `close()` writes
#' the header with its count and then the rows; memory stays bounded by a
#' batch.
#'
#' Nothing new appears under the file's name until `close()` succeeds: every
#' file is written under a temporary name beside it,
#' `<name>.wrenfold-<pid>-<n>.tmp`, flushed to the disk and renamed into
#' place at `close()` (the rows of a connection, device or FIFO wait in
#' `wrenfold-rows.wrenfold-<pid>-<n>.tmp` in the temporary directory; links
#' followed, permission bits kept, devices, FIFOs
#' and `/dev/stdout` written straight: see "How files are written" in
#' [toon-formats]). Until then an existing file stays as it was. A file that
#' cannot be created (a missing directory, a directory under the name, a
#' file the process may not write) is an error of class `wrenfold_io_error`
#' at `toon_stream_writer()`, as is a failed write later on.
#'
#' A writer dropped without `close()` writes nothing: when R collects it or
#' exits, its temporary files are removed and the target is left as it was,
#' since a stream that was never closed is not known to be whole. After a
#' batch that failed part way (a full disk, an R error or an interrupt in the
#' middle of writing it) the writer has discarded everything, and `close()`
#' says so with an error. A process killed outright leaves its temporary
#' files behind, recognisable by their name; they are never complete data.
#'
#' Two writers open on the same path each write their own temporary file:
#' the one closed last replaces the other's file whole, never a mix of the
#' two. Closing twice is harmless. The file ends with a line feed, in both
#' layouts.
#'
#' @param file Where to write, as `file` of [write_toon()]: a path
#'   (compressed by its extension) or a connection, which stays open until
#'   `close()` and is closed then only if it was not open before.
#' @param fields Column names for the header, quoted there where a name needs it.
#' @param indent Spaces at the start of every row (at least 1 for
#'   `format = "standard"`).
#' @param progress Show a progress line on the console (stderr) once the
#'   writer has been open for two seconds: rows written so far and the time
#'   taken, redrawn after each batch and cleared by `close()`. By default in
#'   interactive sessions only; `options(wrenfold.show_progress = FALSE)`
#'   turns it off everywhere.
#' @param format `"standard"` for TOON 4.0, or `"native"` for the package's
#'   own layout. The default comes from `getOption("wrenfold.format")`, and
#'   is `"standard"` when the option is unset.
#' @inheritParams to_toon
#' @param w A writer made by `toon_stream_writer()`.
#' @param df A data frame (or list of columns) whose rows to append.
#' @param con,x A writer.
#' @param ... Ignored.
#' @return `toon_stream_writer()` a writer of class `"toon_stream_writer"`;
#'   `toon_stream_write()` the writer, invisibly; `close()` `NULL`, invisibly;
#'   `print()` the writer, invisibly.
#' @seealso [toon_stream_rows()] to read such a file in batches;
#'   [toon-formats] for the two layouts and the padded count.
#' @examples
#' f <- tempfile(fileext = ".toon")
#' df <- data.frame(id = 1:3, name = c("a", "b", "c"))
#' w <- toon_stream_writer(f, names(df))
#' toon_stream_write(w, df[1:2, ])
#' toon_stream_write(w, df[3, ])
#' close(w)
#' w
#' readLines(f)
#' unlink(f)
#' @export
toon_stream_writer <- function(file, fields, indent = 2L,
                               progress = interactive() && isTRUE(getOption("wrenfold.show_progress", TRUE)),
                               format = getOption("wrenfold.format", "standard"), delimiter = ",") {
  target <- check_output(file)
  if (!is.character(fields) || anyNA(fields)) {
    abort_argument(sprintf("`fields` must be a character vector without NA, not %s", describe(fields)))
  }
  # Names in UTF-8, as the header is written and as batch names are matched.
  fields <- enc2utf8(fields)
  options <- writer_options(TRUE, indent, TRUE, format, delimiter, missing(format))
  check_progress(progress)
  output <- prepare_io(target, urls = FALSE)
  # The native side opens a connection that is not open; it stays open until
  # close(), and is closed then only if it was not open before.
  handle <- tryCatch(.Call(C_stream_writer_open, output$value, fields, options), error = function(e) {
    release(output)
    stop(e)
  })
  # An environment, so that close() is seen by every copy of the writer.
  w <- new.env(parent = emptyenv())
  w$handle <- handle
  w$path <- if (inherits(target, "connection")) summary(target)$description else target
  w$output <- output
  w$open <- TRUE
  w$progress <- progress_start(progress, "Writing")
  class(w) <- "toon_stream_writer"
  w
}

#' @rdname toon_stream_writer
#' @export
toon_stream_write <- function(w, df) {
  check_writer(w)
  if (!is.list(df)) {
    abort_argument(sprintf("`df` must be a data frame or a list of columns, not %s", describe(df)))
  }
  .Call(C_stream_write_batch, w$handle, df)
  if (!is.null(w$progress)) {
    progress_step(w$progress, if (is.data.frame(df)) nrow(df) else if (length(df)) NROW(df[[1L]]) else 0L)
  }
  invisible(w)
}

#' @rdname toon_stream_writer
#' @export
close.toon_stream_writer <- function(con, ...) {
  check_writer(con, "con")
  # The native side releases the writer even when closing fails; the
  # connection it wrote to is closed after it, if this writer opened it.
  was_open <- isTRUE(con$open)
  on.exit({
    con$open <- FALSE
    if (!is.null(con$progress)) progress_done(con$progress)
    if (was_open) release(con$output)
  })
  .Call(C_stream_write_close, con$handle)
  invisible(NULL)
}

#' @rdname toon_stream_writer
#' @export
print.toon_stream_writer <- function(x, ...) {
  cat("<toon_stream_writer> ", x$path, if (isTRUE(x$open)) " [open]" else " [closed]", "\n", sep = "")
  invisible(x)
}

check_writer <- function(w, arg = "w") {
  if (!inherits(w, "toon_stream_writer") || !is.environment(w)) {
    abort_argument(sprintf("`%s` must be a writer made by toon_stream_writer(), not %s", arg, describe(w)))
  }
  w
}
