# Writes that fail safely: a file is written under a temporary name beside
# its target, flushed to the disk and only then renamed into place, so a
# failure part way (full disk, file-size limit, an error thrown mid-write)
# leaves the old file byte for byte and no temporary behind; devices, FIFOs
# and /dev/stdout are written straight; links are followed; permission
# bits are kept.

extensions <- c("", Filter(codec_built, c(".gz", ".bz2", ".xz", ".zst")))
extensions[nzchar(extensions)] <- paste0(".toon", extensions[nzchar(extensions)])
extensions[!nzchar(extensions)] <- ".toon"

# Each writer of the package, writing `df` to `path` in `format`; the
# stream writer in three batches.
writers <- list(
  write_toon = function(df, path, format) write_toon(df, path, format = format),
  write_toon_df = function(df, path, format) write_toon_df(df, path, format = format),
  stream = function(df, path, format) {
    w <- toon_stream_writer(path, names(df), format = format)
    on.exit(if (isTRUE(w$open)) try(close(w), silent = TRUE))
    n <- nrow(df)
    for (rows in split(seq_len(n), cut(seq_len(n), 3L))) toon_stream_write(w, df[rows, , drop = FALSE])
    close(w)
  }
)

writer_cases <- function() {
  cases <- list()
  for (writer in names(writers)) for (format in c("native", "standard")) for (ext in extensions) {
    cases[[length(cases) + 1L]] <- list(name = paste(writer, format, ext), writer = writer, format = format, ext = ext)
  }
  cases
}

test_that("a write that fails part way leaves the old file byte for byte and no temporary", {
  skip_on_cran()
  skip_on_os("windows")
  # The child makes text that compresses badly, then writes it under a
  # file-size limit far below its size: every write fails part way.
  code <- c(
    "set.seed(1)",
    "df <- data.frame(id = seq_len(20000L), s = vapply(seq_len(20000L), function(i) paste(sample(c(letters, 0:9), 40, TRUE), collapse = ''), ''))",
    sprintf("extensions <- %s", paste(deparse(extensions), collapse = "")),
    paste("writers <-", paste(deparse(writers), collapse = "\n")),
    "old <- as.raw(c(0:255, 10))",
    "for (writer in names(writers)) for (format in c('native', 'standard')) for (ext in extensions) {",
    "  dir <- tempfile('fault'); dir.create(dir); path <- file.path(dir, paste0('old', ext))",
    "  writeBin(old, path)",
    "  e <- tryCatch({ writers[[writer]](df, path, format); NULL }, error = function(e) e)",
    "  invisible(gc())",
    "  problems <- c(",
    "    if (is.null(e)) 'no error',",
    "    if (!is.null(e) && !inherits(e, 'wrenfold_io_error')) paste('class', class(e)[1]),",
    "    if (!is.null(e) && !grepl('File too large', conditionMessage(e))) paste('message', conditionMessage(e)),",
    "    if (!identical(readBin(path, 'raw', 1000), old)) 'old file changed',",
    "    if (!identical(list.files(dir, all.files = TRUE, no.. = TRUE), basename(path))) paste('left', paste(list.files(dir), collapse = ' ')))",
    "  cat('RESULT', writer, format, ext, if (length(problems)) paste(problems, collapse = '; ') else 'ok', '\\n')",
    "  unlink(dir, recursive = TRUE)",
    "}")
  lines <- run_child(code, fsize_kb = 128)
  results <- child_results(lines)
  expect_length(results, length(writer_cases()))
  if (length(results) != length(writer_cases())) print(attr(lines, "stderr"))
  for (case in writer_cases()) {
    got <- grep(paste0("^", case$writer, " ", case$format, " ", case$ext, " "), results, value = TRUE, fixed = FALSE)
    expect_identical(sub(".* ", "", trimws(got)), "ok", label = paste(case$name, paste(got, collapse = "|"),
                                                                     paste(tail(lines, 3), collapse = "|")))
  }
})

test_that("an error thrown in the middle of a write removes the temporary and keeps the old file", {
  # Text that is not UTF-8 is found at its row, after earlier pieces of the
  # table have gone to the temporary file.
  bad <- "caf\xe9"
  Encoding(bad) <- "UTF-8"
  df <- data.frame(id = seq_len(50000L), s = "text")
  df$s[40000L] <- bad
  for (ext in extensions) {
    dir <- tempfile("midway")
    dir.create(dir)
    path <- file.path(dir, paste0("old", ext))
    writeLines("old", path)
    for (writer in names(writers)) {
      e <- tryCatch(writers[[writer]](df, path, "standard"), error = function(e) e)
      label <- paste(writer, ext)
      expect_s3_class(e, "wrenfold_encode_error")
      expect_match(conditionMessage(e), "Invalid UTF-8", label = label)
      expect_identical(readLines(path), "old", label = label)
      expect_identical(dir_names(dir), basename(path), label = label)
    }
    unlink(dir, recursive = TRUE)
  }
})

test_that("devices, FIFOs and /dev/stdout are written straight and stay what they are", {
  skip_on_os("windows")
  kind <- function(path) system2("stat", c("-L", "-c", "%F", path), stdout = TRUE)
  df <- data.frame(id = 1:3, s = c("a", "b", "c"))
  for (writer in names(writers)) for (format in c("native", "standard")) {
    label <- paste(writer, format)
    writers[[writer]](df, "/dev/null", format)
    expect_identical(kind("/dev/null"), "character special file", label = label)
    if (file.exists("/dev/full")) {
      e <- tryCatch(writers[[writer]](df, "/dev/full", format), error = function(e) e)
      expect_s3_class(e, "wrenfold_io_error")
      expect_match(conditionMessage(e), "No space left on device", fixed = TRUE, label = label)
      expect_identical(kind("/dev/full"), "character special file", label = label)
    }
  }
  expect_false(any(grepl(temp_pattern, list.files("/dev"))))
  # A FIFO: a reader gets the whole text, and the FIFO stays a FIFO.
  skip_if(Sys.which("mkfifo") == "", "no mkfifo")
  dir <- tempfile("fifo")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  fifo <- file.path(dir, "pipe")
  system2("mkfifo", fifo)
  for (writer in names(writers)) {
    got <- file.path(dir, "got")
    system2("sh", c("-c", shQuote(paste("cat", shQuote(fifo), ">", shQuote(got)))), wait = FALSE)
    writers[[writer]](df, fifo, "standard")
    for (i in 1:100) if (file.exists(got) && file.size(got) > 0 && length(readLines(got, warn = FALSE)) == 4) break else Sys.sleep(0.05)
    expect_identical(readLines(got), c("[3]{id,s}:", "  1,a", "  2,b", "  3,c"), label = writer)
    expect_identical(kind(fifo), "fifo", label = writer)
    unlink(got)
  }
  expect_identical(dir_names(dir), "pipe")
})

test_that("/dev/stdout is where the process's output goes, not a file to replace", {
  skip_on_cran()
  skip_on_os("windows")
  code <- c("write_toon(list(a = 1L), '/dev/stdout', format = 'native')",
            "write_toon_df(data.frame(x = 1:2), '/dev/stdout', format = 'standard')",
            "w <- toon_stream_writer('/dev/stdout', 'x', format = 'native'); toon_stream_write(w, list(x = 3L)); close(w)",
            "cat('after\\n')")
  want <- c("a: 1", "[2]{x}:", "  1", "  2", "[000000000001]{x}:", "  3", "after")
  # Redirected to a regular file: that file is written through the
  # descriptor, not renamed over.
  out <- tempfile()
  on.exit(unlink(out))
  writeLines("", out)
  lines <- run_child(code, stdout = out)
  expect_identical(readLines(out), want)
  expect_identical(dir_names(dirname(out))[grepl(temp_pattern, dir_names(dirname(out)))], character())
  # And to a pipe.
  expect_identical(as.character(run_child(code)), want)
})

test_that("a symbolic link is followed: its target is replaced, the link stays", {
  skip_on_os("windows")
  df <- data.frame(id = 1:2, s = c("a", "b"))
  for (case in writer_cases()) {
    dir <- tempfile("link")
    dir.create(dir)
    dir.create(file.path(dir, "data"))
    target <- file.path(dir, "data", paste0("real", case$ext))
    writeLines("old", target)
    # A relative link to a relative link to the file.
    first <- file.path(dir, paste0("first", case$ext))
    second <- file.path(dir, paste0("second", case$ext))
    file.symlink(file.path("data", basename(target)), second)
    file.symlink(basename(second), first)
    writers[[case$writer]](df, first, case$format)
    expect_identical(Sys.readlink(first), basename(second), label = case$name)
    expect_identical(Sys.readlink(second), file.path("data", basename(target)), label = case$name)
    expect_identical(read_toon_df(target, format = case$format), df, label = case$name)
    expect_identical(dir_names(file.path(dir, "data")), basename(target), label = case$name)
    # A link to nothing yet: the file is made where it points.
    dangling <- file.path(dir, paste0("dangling", case$ext))
    file.symlink(file.path("data", paste0("new", case$ext)), dangling)
    writers[[case$writer]](df, dangling, case$format)
    expect_identical(Sys.readlink(dangling), file.path("data", paste0("new", case$ext)), label = case$name)
    expect_identical(read_toon_df(dangling, format = case$format), df, label = case$name)
    unlink(dir, recursive = TRUE)
  }
})

test_that("the target's permission bits are kept, never widened; a new file gets the umask's", {
  skip_on_os("windows")
  df <- data.frame(id = 1:2)
  dir <- tempfile("mode")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  old_mask <- Sys.umask("022")
  on.exit(Sys.umask(old_mask), add = TRUE)
  for (case in writer_cases()) {
    for (mode in c("600", "640", "664", "444")) {
      path <- file.path(dir, paste0("m", case$ext))
      writeLines("old", path)
      Sys.chmod(path, mode, use_umask = FALSE)
      writable <- file.access(path, 2) == 0
      e <- tryCatch({
        writers[[case$writer]](df, path, case$format)
        NULL
      }, error = function(e) e)
      label <- paste(case$name, mode)
      if (writable) {
        expect_null(e, label = label)
      } else {
        # As the process may not write the file, it is refused.
        expect_s3_class(e, "wrenfold_io_error")
        expect_identical(readLines(path), "old", label = label)
      }
      expect_identical(format(file.info(path)$mode), mode, label = label)
      unlink(path, force = TRUE)
    }
    for (mask in c("022", "077")) {
      Sys.umask(mask)
      path <- file.path(dir, paste0("new", case$ext))
      writers[[case$writer]](df, path, case$format)
      want <- if (mask == "022") "644" else "600"
      expect_identical(format(file.info(path)$mode), want, label = paste(case$name, "umask", mask))
      unlink(path)
    }
    Sys.umask("022")
  }
  expect_identical(dir_names(dir), character())
})

test_that("a file the process may not write is refused, as the plain writer refuses it", {
  skip_on_cran()
  skip_on_os("windows")
  # Root may write anything: the check runs as an unprivileged user then.
  root <- identical(unname(Sys.info()[["effective_user"]]), "root")
  if (root) skip_if(Sys.which("setpriv") == "", "no setpriv to drop root")
  dir <- shared_dir()
  # Read-only files in a directory the user may write: renaming over them
  # would work, but writing them would not, so they are refused.
  cases <- list()
  for (case in writer_cases()) {
    path <- file.path(dir, paste0(gsub("[^a-z0-9_]", "_", case$name), case$ext))
    writeLines("old", path)
    Sys.chmod(path, if (root) "644" else "444", use_umask = FALSE)
    cases[[case$name]] <- c(case, path = path)
  }
  code <- c(
    paste("writers <-", paste(deparse(writers), collapse = "\n")),
    sprintf("cases <- %s", paste(deparse(cases), collapse = "")),
    "for (case in cases) {",
    "  e <- tryCatch({ writers[[case$writer]](data.frame(id = 1L), case$path, case$format); NULL }, error = function(e) e)",
    "  ok <- inherits(e, 'wrenfold_io_error') && grepl('^(Error initializing stream writer: )?Cannot open file for writing: ', conditionMessage(e))",
    "  cat('RESULT', case$name, if (ok) 'refused' else if (is.null(e)) 'written' else conditionMessage(e), '\\n')",
    "}")
  results <- child_results(run_child(code, user = if (root) 65534))
  for (case in cases) {
    got <- grep(paste0("^", case$name, " "), results, value = TRUE, fixed = FALSE)
    expect_identical(sub(".* ", "", trimws(got)), "refused", label = paste(case$name, got))
    expect_identical(readLines(case$path), "old", label = case$name)
  }
  expect_identical(dir_names(dir), sort(basename(vapply(cases, `[[`, "", "path"))))
})

test_that("nothing appears under the final name before close(); temporaries say what they are", {
  dir <- tempfile("pending")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (format in c("native", "standard")) for (ext in extensions) {
    path <- file.path(dir, paste0("out", ext))
    w <- toon_stream_writer(path, "id", format = format)
    toon_stream_write(w, data.frame(id = 1:3))
    label <- paste(format, ext)
    expect_false(file.exists(path), label = label)
    pending <- dir_names(dir)
    expect_true(length(pending) >= 1L && all(startsWith(pending, paste0(basename(path), ".wrenfold-"))), label = label)
    expect_true(all(grepl(temp_pattern, pending)), label = label)
    close(w)
    expect_identical(dir_names(dir), basename(path), label = label)
    unlink(path)
  }
})

test_that("a writer killed mid-stream leaves only a temporary, named as documented", {
  skip_on_cran()
  skip_on_os("windows")
  dir <- tempfile("killed")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (format in c("native", "standard")) {
    path <- file.path(dir, paste0("out-", format, ".toon"))
    writeLines("old", path)
    code <- c(sprintf("w <- toon_stream_writer(%s, 'id', format = '%s')", deparse(path), format),
              "for (i in 1:3) toon_stream_write(w, data.frame(id = 1:1000))",
              "tools::pskill(Sys.getpid(), tools::SIGKILL)")
    run_child(code)
    expect_identical(readLines(path), "old", label = format)
    left <- setdiff(dir_names(dir), basename(path))
    left <- left[startsWith(left, basename(path))]
    expect_true(length(left) >= 1L && all(grepl(temp_pattern, left)), label = paste(format, left))
  }
})

test_that("two stream writers on one path: each output is whole, the last to close wins", {
  dir <- tempfile("two")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  a <- data.frame(id = 1:3, who = "a")
  b <- data.frame(id = 11:15, who = "b")
  for (format in c("native", "standard")) for (ext in extensions) for (last in c("a", "b")) {
    path <- file.path(dir, paste0("both", ext))
    wa <- toon_stream_writer(path, names(a), format = format)
    wb <- toon_stream_writer(path, names(b), format = format)
    toon_stream_write(wa, a[1:2, ])
    toon_stream_write(wb, b[1:4, ])
    toon_stream_write(wa, a[3, ])
    toon_stream_write(wb, b[5, ])
    if (last == "a") {
      close(wb)
      close(wa)
    } else {
      close(wa)
      close(wb)
    }
    want <- if (last == "a") a else b
    label <- paste(format, ext, "last", last)
    expect_identical(read_toon_df(path, format = format), want, label = label)
    expect_identical(dir_names(dir), basename(path), label = label)
    unlink(path)
  }
})
