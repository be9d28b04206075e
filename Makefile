# Ferlo: `make run` builds and starts the program, `make test` builds and runs
# every test. Both install what they need first.

BUILD   ?= build
JOBS    ?= $(shell nproc)
# In CI every warning is an error.
ifeq ($(CI),true)
CMAKE_FLAGS ?= -DFERLO_WERROR=ON
else
CMAKE_FLAGS ?= -DFERLO_WERROR=OFF
endif

.PHONY: all deps configure build run test test-asan bench fuzz deb deb-check clean \
  windows windows-test windows-installer

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/ferlo

# Without a session's runtime folder (a console login, CI) the tests get one in
# the build folder; Qt would otherwise leave /tmp/runtime-USER behind.
TEST_ENV = mkdir -p -m 700 runtime && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-$$PWD/runtime} \
  QT_QPA_PLATFORM=offscreen

test: build
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)
ifeq ($(CI),true)
	$(MAKE) test-asan
endif

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DFERLO_SANITIZE=ON -DFERLO_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(TEST_ENV) ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@bash bench/run $(BUILD)

# libFuzzer targets (clang), FUZZ_SECONDS each (default 60); not part of `make test`.
fuzz:
	@bash scripts/install-deps fuzz
	@bash fuzz/run $(or $(FUZZ_SECONDS),60)

# The Debian package ferlo_VERSION_ARCH.deb in $(BUILD), and its check: lintian,
# file list, install, start, purge (needs root or sudo).
deb: build
	@bash scripts/install-deps deb
	cd $(BUILD) && cpack -G DEB

deb-check: deb
	@bash dist/check-deb $(BUILD)

# Ferlo for Windows, cross-built with mingw-w64 into build-windows/ (Qt and
# LAME.exe for Windows are built once from Debian's sources and cached);
# its tests under Wine; its German installer and the installer's test.
WINBUILD ?= build-windows

windows:
	@JOBS=$(JOBS) bash scripts/windows/build $(WINBUILD)

windows-test: windows
	cd $(WINBUILD) && ctest --output-on-failure -j $(JOBS)
	@bash scripts/windows/check-end-to-end $(WINBUILD)
	@bash scripts/windows/check-kill-rounds $(WINBUILD) 50
	@scripts/with-xvfb --wm bash scripts/windows/check-batch-notice $(WINBUILD)

windows-installer: windows
	@bash scripts/windows/make-installer $(WINBUILD)
	@bash scripts/windows/check-installer $(WINBUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan build-fuzz $(WINBUILD)
