# The two everyday commands are `make run` and `make test`; see README.md.
WERROR := $(if $(filter true,$(CI)),ON,OFF)
# Most tests wait on files, servers and windows more than they compute: two at a time per core.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
# The sanitizer tests that run beside them: one per core.
ASAN_TEST_JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench asan-test

deps:
	tools/bootstrap

configure: deps
	cmake --preset default -DPENWRIGHT_WERROR=$(WERROR) >/dev/null

build: configure
	cmake --build --preset default

run: build
	build/penwright

# In CI the sanitizer build comes before any test, with the whole machine: built beside the main
# tests it held back the window tests (the longest path) and was left mostly undone when they ended.
# Its tests mostly wait on servers and timers, so they run beside the main tests; their log follows.
test: build
ifeq ($(CI),true)
	cmake --preset asan -DPENWRIGHT_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan -j $(ASAN_TEST_JOBS) >build/asan-tests.log 2>&1 & asan=$$!; \
	  ctest --preset default -j $(TEST_JOBS); tests=$$?; \
	  wait $$asan; asan_tests=$$?; cat build/asan-tests.log; [ $$tests -eq 0 ] && [ $$asan_tests -eq 0 ]
else
	ctest --preset default -j $(TEST_JOBS)
endif

asan-test: deps
	cmake --preset asan -DPENWRIGHT_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan -j $(TEST_JOBS)

bench: build
	build/bench/penwright-bench $(BENCH_ARGS)
