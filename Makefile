# Developer entry points. `make test` is the one command that runs every test.

R ?= R
RSCRIPT ?= Rscript
JOBS ?= 2
NATIVE_BUILD ?= native/build

.PHONY: all install test native-test r-test gctorture docs check clean

all: install

# Header changes are not tracked by R's build, so start from clean objects.
clean:
	find src -name '*.o' -delete
	rm -f src/*.so src/*.dll

install: clean
	R_MAKEVARS_USER="$(CURDIR)/dev/Makevars.warnings" MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch .
	find src -name '*.o' -delete
	rm -f src/*.so

native-test:
	cmake -S native -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS)
	$(NATIVE_BUILD)/native_tests

r-test: install
	$(RSCRIPT) dev/run-tests.R

# The R suite's key cases under gctorture(TRUE); slow.
gctorture: install
	WRENFOLD_GCTORTURE=1 $(RSCRIPT) dev/run-tests.R gctorture

test: native-test r-test

docs: install
	$(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'
