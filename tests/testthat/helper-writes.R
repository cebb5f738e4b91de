# Helpers of the safe-write tests: which codecs this build has, the files of
# a directory (temporaries included), and R code run in a child process, so
# that a file-size limit, a kill or a crash there cannot take the test run
# down.

# Whether this build writes files ending in `.ext` (configure leaves out a
# codec whose library it cannot find).
codec_built <- function(ext) {
  f <- tempfile(fileext = paste0(".toon.", ext))
  on.exit(unlink(f))
  msg <- error_text(write_toon(1L, f, format = "native"))
  is.na(msg) || !grepl("support was not available", msg, fixed = TRUE)
}

# Every name in `dir`, hidden ones too, sorted.
dir_names <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))

# The name every temporary file of the package has: the target's name, then
# ".wrenfold-", the process id, a counter and ".tmp".
temp_pattern <- "\\.wrenfold-[0-9]+-[0-9]+\\.tmp$"

# Runs `code` (a character vector of R lines) in a fresh Rscript with this
# library, and returns what it printed on stdout as lines. `fsize_kb` limits
# the size of every file it writes (SIGXFSZ ignored, so a write past the
# limit fails with EFBIG); `user` runs it as that user id (needs root and
# setpriv); `stdout` sends its output to that file instead.
run_child <- function(code, fsize_kb = NULL, user = NULL, stdout = NULL, timeout = 300) {
  # Outside this session's private temporary directory, so that another
  # user can read the script.
  home <- tempfile("child", tmpdir = dirname(tempdir()))
  dir.create(home)
  Sys.chmod(home, "755", use_umask = FALSE)
  on.exit(unlink(home, recursive = TRUE))
  script <- file.path(home, "child.R")
  out <- if (is.null(stdout)) file.path(home, "out") else stdout
  err <- file.path(home, "err")
  writeLines(c("suppressPackageStartupMessages(library(wrenfold))", code), script)
  Sys.chmod(script, "644", use_umask = FALSE)
  command <- paste(shQuote(file.path(R.home("bin"), "Rscript")), "--vanilla", shQuote(script))
  if (!is.null(user)) command <- paste("setpriv --reuid", user, "--regid", user, "--clear-groups", command)
  command <- paste("exec", command)
  if (!is.null(fsize_kb)) command <- paste0("ulimit -f ", fsize_kb, "; trap '' XFSZ; ", command)
  libs <- paste(normalizePath(.libPaths()), collapse = .Platform$path.sep)
  status <- system2("bash", c("-c", shQuote(command)), stdout = out, stderr = err,
                    env = paste0("R_LIBS=", shQuote(libs)), timeout = timeout)
  lines <- if (file.exists(out)) readLines(out, warn = FALSE) else character()
  attr(lines, "status") <- status
  attr(lines, "stderr") <- if (file.exists(err)) readLines(err, warn = FALSE) else character()
  lines
}

# A directory for a child run as another user to write in, removed when
# the calling test ends.
shared_dir <- function(env = parent.frame()) {
  dir <- tempfile("shared", tmpdir = dirname(tempdir()))
  dir.create(dir)
  Sys.chmod(dir, "777", use_umask = FALSE)
  do.call(on.exit, list(substitute(unlink(dir, recursive = TRUE), list(dir = dir)), add = TRUE), envir = env)
  dir
}

# The lines a child printed after "RESULT " with that prefix dropped.
child_results <- function(lines) sub("^RESULT ", "", grep("^RESULT ", lines, value = TRUE))

# The text of a file as its bytes are (a .gz file decompressed).
written_text <- function(path) {
  con <- if (grepl("\\.gz$", path)) gzfile(path, "rb") else file(path, "rb")
  on.exit(close(con))
  rawToChar(readBin(con, "raw", 1e7))
}
