# Inputs and outputs beyond plain paths: URLs and connections.
#
# A reader accepts a path (compressed or not: the native side tells by the
# first bytes), a URL (opened here with url(), through gzcon() when its name
# ends in .gz) or a connection; a writer a path (compressed by its extension)
# or a connection. A connection that is not open is opened by the native side
# in binary mode when it is first needed, and closed when the call ends; one
# given open is left open, as it was.

is_url <- function(x) grepl("^(https?|ftps?|file)://", x, ignore.case = TRUE)

# Where a reader reads: a connection as it is, a URL string, or a path ("~"
# expanded) that must exist and not be a directory unless `must_exist` is
# FALSE.
check_input <- function(x, arg = deparse(substitute(x)), must_exist = TRUE) {
  if (inherits(x, "connection")) return(x)
  check_string(x, arg)
  if (is_url(x)) return(x)
  path <- path.expand(x)
  if (!must_exist) return(path)
  if (!file.exists(path)) {
    abort_argument(sprintf("`%s` does not exist: %s", arg, x))
  }
  if (dir.exists(path)) {
    abort_argument(sprintf("`%s` is a directory, not a file: %s", arg, x))
  }
  path
}

# Where a writer writes: a connection as it is, or a path.
check_output <- function(x, arg = deparse(substitute(x))) {
  if (inherits(x, "connection")) return(x)
  check_output_path(x, arg)
}

# What check_input() or check_output() accepted, ready for the native side:
# `value` goes to the routine, `close` says whether release() closes it. A
# writer's path is only a path, whatever it starts with.
prepare_io <- function(x, urls = TRUE) {
  if (inherits(x, "connection")) return(list(value = x, close = !isOpen(x)))
  if (urls && is_url(x)) return(list(value = open_url(x), close = TRUE))
  list(value = x, close = FALSE)
}

# Closes what prepare_io() took charge of: a URL it opened, a connection
# that was not open (opened by the native side, or not even that when
# opening failed). A connection already closed, say by a callback, is left.
release <- function(io) {
  if (isTRUE(io$close)) tryCatch(close(io$value), error = function(e) NULL)
  invisible(NULL)
}

open_url <- function(url) {
  con <- url(url)
  failure <- connection_open(con, "rb")
  if (!is.null(failure)) {
    close(con)
    abort_error(sprintf("Cannot open URL '%s': %s", url, failure))
  }
  if (grepl("\\.gz$", url, ignore.case = TRUE)) con <- gzcon(con)
  con
}

# The helpers below are called by the native side (src/boundary/connection.cpp).
# Each gives R's error message back instead of raising it, so that the
# message can name the connection.

connection_info <- function(con) {
  s <- summary(con)
  list(name = as.character(s$description),
       open = identical(s$opened, "opened"),
       binary = identical(s$text, "binary"))
}

connection_open <- function(con, mode) {
  # The warning says why ("No such file or directory"), the error only that
  # it failed.
  reason <- NULL
  tryCatch({
    withCallingHandlers(open(con, mode), warning = function(w) {
      reason <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    })
    NULL
  }, error = function(e) if (is.null(reason)) conditionMessage(e) else reason)
}

# Up to `n` bytes, raw(0) at the end. A text-mode connection (stdin(), a
# textConnection, a file opened with "r") refuses readBin: it gives its next
# lines instead, joined with line feeds, a bounded number at a time.
connection_read <- function(con, n, binary) {
  tryCatch({
    if (binary) {
      readBin(con, "raw", n)
    } else {
      lines <- readLines(con, n = 10000L, warn = FALSE)
      if (length(lines)) charToRaw(paste0(paste(enc2utf8(lines), collapse = "\n"), "\n")) else raw()
    }
  }, error = conditionMessage)
}

# Writes UTF-8 bytes; a text-mode connection (stdout(), a file opened with
# "w") refuses writeBin and gets them as text, re-encoded as it was opened
# to. A warning (a failed write) counts as a failure.
connection_write <- function(con, bytes, binary) {
  tryCatch({
    if (binary) {
      writeBin(bytes, con)
    } else {
      text <- rawToChar(bytes)
      Encoding(text) <- "UTF-8"
      cat(text, file = con, sep = "")
    }
    NULL
  }, warning = conditionMessage, error = conditionMessage)
}

connection_flush <- function(con) {
  tryCatch({
    flush(con)
    NULL
  }, warning = conditionMessage, error = conditionMessage)
}
