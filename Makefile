# The two everyday commands are `make run` and `make test`; see README.md.
WERROR := $(if $(filter true,$(CI)),ON,OFF)
# Most tests wait on files, servers and windows more than they compute: two at a time per core.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))

.PHONY: deps configure build run test bench asan-test

deps:
	tools/bootstrap

configure: deps
	cmake --preset default -DPENWRIGHT_WERROR=$(WERROR) >/dev/null

build: configure
	cmake --build --preset default

run: build
	build/penwright

# In CI the sanitizer build takes, at the lowest priority, the CPU time the main tests leave idle
# while they wait on servers and windows; its log follows theirs.
test: build
ifeq ($(CI),true)
	cmake --preset asan -DPENWRIGHT_WERROR=$(WERROR) >/dev/null
	nice -n 19 cmake --build --preset asan >build/asan-build.log 2>&1 & asan=$$!; \
	  ctest --preset default -j $(TEST_JOBS); tests=$$?; \
	  wait $$asan; built=$$?; cat build/asan-build.log; [ $$tests -eq 0 ] && [ $$built -eq 0 ]
	ctest --preset asan -j $(TEST_JOBS)
else
	ctest --preset default -j $(TEST_JOBS)
endif

asan-test: deps
	cmake --preset asan -DPENWRIGHT_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan -j $(TEST_JOBS)

bench: build
	build/bench/penwright-bench $(BENCH_ARGS)
