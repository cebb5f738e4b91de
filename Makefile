# Developer entry points. `make test` is the one command that runs every test
# (CI runs it with WRENFOLD_GCTORTURE=1).

R ?= R
RSCRIPT ?= Rscript
JOBS ?= 2
NATIVE_BUILD ?= native/build
# Set RLIB to install into and test from a library of your own (for example
# when several checkouts are tested at once); empty means R's default library.
RLIB ?=
ifneq ($(RLIB),)
INSTALL_LIB = --library="$(RLIB)"
R_ENV = R_LIBS="$(RLIB)"
else
INSTALL_LIB =
R_ENV =
endif

ASAN_LIB ?= $(CURDIR)/dev/asan-lib
ASAN_RUNTIME = $(shell gcc -print-file-name=libasan.so)

FUZZ_SECONDS ?= 30
BENCH_DATA ?= bench/data
BENCH_RUNS ?= 6
BENCH_QUICK_DATA ?= bench/data/quick

.PHONY: all install test r-line native-test r-test gctorture sanitize fuzz readme valgrind bench bench-quick bench-goals docs check clean

all: install

# Header changes are not tracked by R's build, so start from clean objects.
clean:
	./cleanup

install: clean
	R_MAKEVARS_USER="$(CURDIR)/dev/Makevars.warnings" MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch $(INSTALL_LIB) .
	find src -name '*.o' -delete
	rm -f src/*.so

native-test:
	cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS)
	$(NATIVE_BUILD)/native_tests

r-test: install
	$(R_ENV) $(RSCRIPT) dev/run-tests.R

# The R suite's key cases under gctorture(TRUE); slow.
gctorture: install
	WRENFOLD_GCTORTURE=1 $(R_ENV) $(RSCRIPT) dev/run-tests.R gctorture

# The whole R suite against a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; R itself is not instrumented, so the runtime is
# preloaded and leak checking (R's own allocations) is off.
sanitize: clean
	mkdir -p "$(ASAN_LIB)"
	R_MAKEVARS_USER="$(CURDIR)/dev/Makevars.asan" MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch --no-test-load --library="$(ASAN_LIB)" .
	find src -name '*.o' -delete
	rm -f src/*.so
	WRENFOLD_GCTORTURE= LD_PRELOAD="$(ASAN_RUNTIME)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 R_LIBS="$(ASAN_LIB)" $(RSCRIPT) dev/run-tests.R

# Only src/boundary/ may include R's headers.
r-line:
	dev/check-r-line.sh

# Every test: the R line check, the native suite (sanitized), the R suite (its gctorture file runs
# when WRENFOLD_GCTORTURE=1), the README's snippets, the R suite again on a
# sanitized build, short fuzz runs, and R CMD check --as-cran on the tarball.
test: r-line native-test r-test readme sanitize fuzz check

# Every R snippet of README.md runs as shown.
readme: install
	$(R_ENV) $(RSCRIPT) dev/check-readme.R >/dev/null

# Each libFuzzer harness for FUZZ_SECONDS (needs clang and its fuzzer
# runtime), then the differential harness of the two layouts (needs the
# package installed).
fuzz:
	$(R_ENV) dev/fuzz.sh $(FUZZ_SECONDS)

# A representative part of the R suite under valgrind's memcheck; slow.
valgrind: install
	$(R_ENV) dev/valgrind.sh

# R CMD check --as-cran on the built tarball; fails on any ERROR or WARNING.
check:
	dev/check.sh

# Generates the benchmark data once (1,000,000 rows and more, about 1.5 GB;
# needs data.table, jsonlite, yaml, and readr and vroom for their columns),
# times wrenfold against its peers, each case in a process of its own, and
# writes bench/RESULTS.md with the scaling series appended. Takes about an
# hour; run one at a time. bench-quick does the same on a data set ten times
# smaller and writes $(BENCH_QUICK_DATA)/RESULTS.md instead.
bench: install
	$(R_ENV) $(RSCRIPT) bench/generate.R --data=$(BENCH_DATA) --scale=1
	$(R_ENV) $(RSCRIPT) bench/run.R --data=$(BENCH_DATA) --runs=$(BENCH_RUNS) --out=bench/RESULTS.md
	$(R_ENV) $(RSCRIPT) bench/scaling.R --scale=1 --out=bench/RESULTS.md

bench-quick: install
	$(R_ENV) $(RSCRIPT) bench/generate.R --data=$(BENCH_QUICK_DATA) --scale=0.1
	$(R_ENV) $(RSCRIPT) bench/run.R --data=$(BENCH_QUICK_DATA) --runs=$(BENCH_RUNS) --out=$(BENCH_QUICK_DATA)/RESULTS.md
	$(R_ENV) $(RSCRIPT) bench/scaling.R --scale=0.1 --out=$(BENCH_QUICK_DATA)/RESULTS.md

# The goal cases alone, one process each, on the data `make bench` made: a
# check in minutes.
bench-goals: install
	$(R_ENV) $(RSCRIPT) bench/goals.R --data=$(BENCH_DATA) --out=bench/RESULTS.md

docs: install
	$(R_ENV) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'
