# A progress line for the streaming reader and writer, drawn on stderr
# between batches, and for the one-call readers and writers, drawn when the
# native routine reports between two pieces of its work: nothing for work
# that ends within two seconds, then rows (when known), bytes and an
# estimate of the time left, redrawn at most four times a second and
# cleared when the work is done. Everything here runs in R; the native
# routines only report how much input is left or output written.

progress_delay <- 2
progress_interval <- 0.25

# `total` is the input's size in bytes, NA when unknown (a connection).
progress_start <- function(enabled, what, total = NA_real_) {
  p <- new.env(parent = emptyenv())
  p$enabled <- isTRUE(enabled)
  p$what <- what
  p$total <- total
  p$start <- proc.time()[["elapsed"]]
  p$drawn <- -Inf
  p$width <- 0L
  p$rows <- 0
  p
}

# `remaining` is how many bytes of the input are still to be read, NA when
# unknown.
progress_step <- function(p, rows, remaining = NA_real_) {
  p$rows <- p$rows + rows
  if (!p$enabled) return(invisible(p))
  now <- proc.time()[["elapsed"]]
  elapsed <- now - p$start
  if (elapsed < progress_delay || now - p$drawn < progress_interval) return(invisible(p))
  p$drawn <- now
  progress_draw(p, progress_text(p$what, p$rows, p$total, remaining, elapsed))
  invisible(p)
}

# The function a one-call routine is handed (`progress_tick` of its options
# record): NULL when the line is off, so that the routine never calls R for
# it. The routine calls it with the input bytes left and the output bytes
# written so far (NA when unknown).
progress_ticker <- function(p) {
  if (!p$enabled) return(NULL)
  p$rows <- NA_real_
  function(remaining, written) progress_bytes(p, remaining, written)
}

progress_bytes <- function(p, remaining, written) {
  now <- proc.time()[["elapsed"]]
  elapsed <- now - p$start
  if (elapsed < progress_delay || now - p$drawn < progress_interval) return(invisible(p))
  p$drawn <- now
  text <- if (!is.na(written) && written > 0) {
    sprintf("%s: %s written, %s elapsed", p$what, format_bytes(written), format_seconds(elapsed))
  } else {
    progress_text(p$what, NA_real_, p$total, remaining, elapsed)
  }
  progress_draw(p, text)
  invisible(p)
}

progress_done <- function(p) {
  if (p$width > 0L) {
    cat("\r", strrep(" ", p$width), "\r", sep = "", file = stderr())
    p$width <- 0L
  }
  invisible(p)
}

progress_draw <- function(p, text) {
  pad <- max(0L, p$width - nchar(text))
  cat("\r", text, strrep(" ", pad), sep = "", file = stderr())
  p$width <- nchar(text)
}

# `rows` NA leaves the rows out (work that counts bytes only).
progress_text <- function(what, rows, total, remaining, elapsed) {
  parts <- if (is.na(rows)) character() else sprintf("%s rows", format(rows, big.mark = ",", scientific = FALSE))
  if (!is.na(total) && total > 0 && !is.na(remaining)) {
    done <- min(max(total - remaining, 0), total)
    fraction <- done / total
    parts <- c(parts, sprintf("%s of %s (%d%%)", format_bytes(done), format_bytes(total),
                              as.integer(floor(100 * fraction))),
               sprintf("%s elapsed", format_seconds(elapsed)))
    if (fraction > 0 && fraction < 1) {
      parts <- c(parts, sprintf("about %s left", format_seconds(elapsed * (1 - fraction) / fraction)))
    }
  } else {
    parts <- c(parts, sprintf("%s elapsed", format_seconds(elapsed)))
  }
  sprintf("%s: %s", what, paste(parts, collapse = ", "))
}

format_bytes <- function(n) {
  units <- c("B", "kB", "MB", "GB", "TB")
  k <- if (n < 1000) 1L else min(length(units), floor(log(n, 1000)) + 1L)
  if (k == 1L) return(sprintf("%d B", as.integer(n)))
  sprintf("%.1f %s", n / 1000^(k - 1L), units[[k]])
}

format_seconds <- function(s) {
  s <- round(s)
  if (s < 60) return(sprintf("%ds", as.integer(s)))
  if (s < 3600) return(sprintf("%dm %02ds", as.integer(s %/% 60), as.integer(s %% 60)))
  sprintf("%dh %02dm", as.integer(s %/% 3600), as.integer((s %% 3600) %/% 60))
}

check_progress <- function(x, from_option = FALSE) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    where <- if (from_option) ' (from option "wrenfold.show_progress")' else ""
    abort_argument(sprintf("`progress` must be TRUE or FALSE, not %s%s", describe(x), where))
  }
  x
}
