# Front door. `make run` plays the demo, `make test` runs every test; both set
# up what they need first. The real build is CMake (CMakeLists.txt).
#
# Two sets of packages (scripts/install-deps): `make run`, `make`, `make
# install` and `make deb` install the run set and build only the demo, its
# tools, its data and its song (the demo preset); the test stages install the
# test set and build everything (the release preset). Both presets share
# build/, so each switch is one reconfigure, not a rebuild.

# Each build folder is a preset's (CMakePresets.json), which also holds the
# tests' options: the sanitizer stages' environment (the first report ends
# the test that caused it, as a failure), their time limits and labels.
BUILD      = build
FUZZ_BUILD = build-fuzz
ASAN_BUILD = build-asan
TSAN_BUILD = build-tsan
WEB_BUILD  = build-web
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 30
PREFIX     ?= /usr/local
# ctest finds the presets in the source folder; a stage runs in its build folder.
CTEST      = env -C $(CURDIR) ctest -j $(JOBS) --preset

.PHONY: all deps test-deps configure build test-build run test unit sanitizers asan tsan fuzz \
        fuzz-long video screenshot format clean web web-test

all: build

deps:
	@scripts/install-deps run

test-deps:
	@scripts/install-deps test

configure: deps
	@cmake --preset demo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test-build: test-deps
	@cmake --preset release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./vellumine

# Every test runs once: a test that fails on a loaded machine has a fault.
# Each stage leaves its one-line summary in <build>/test-summary.txt.
unit: test-build
	@scripts/run-stage unit $(BUILD) -- $(CTEST) unit

asan: test-deps
	@cmake --preset asan-ubsan >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@scripts/run-stage "sanitizers (ASan+UBSan)" $(ASAN_BUILD) -- $(CTEST) asan-ubsan

tsan: test-deps
	@cmake --preset tsan >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@scripts/run-stage "sanitizers (TSan)" $(TSAN_BUILD) -- $(CTEST) tsan

sanitizers: asan tsan

fuzz: test-deps
	@cmake --preset fuzz >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@scripts/run-stage fuzz $(FUZZ_BUILD) -- $(CURDIR)/scripts/run-fuzzers $(CURDIR)/$(FUZZ_BUILD) $(FUZZ_SECONDS)

# Ten minutes a fuzzer, two at a time; what they find that adds coverage is
# merged into fuzz/corpus/ for review and commit.
fuzz-long: test-deps
	@cmake --preset fuzz >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@FUZZ_PARALLEL=2 scripts/run-fuzzers $(FUZZ_BUILD) 600 --keep

# The browser build in $(WEB_BUILD)/: serve that folder and open index.html.
# The native build's tools render the song, so only they are built there,
# in build/ as it is configured (the demo preset if it is not yet).
# emscripten's tools find their node modules through NODE_PATH (the preset
# sets it for the build and the tests; emcmake needs it too).
web: test-deps
	@test -f $(BUILD)/CMakeCache.txt || cmake --preset demo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellumine-capture vellumine-pack-data vellumine_song
	@NODE_PATH=/usr/share/nodejs emcmake cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS)

web-test: web
	@scripts/run-stage web $(WEB_BUILD) -- env -C $(CURDIR) ctest --preset web

# All stages run even when one fails, so the summary at the end is whole.
test: test-deps
	@scripts/run-tests

# The MP4 needs ffmpeg, which the demo does not.
video: build
	@scripts/install-deps run ffmpeg
	cd $(BUILD) && ./vellumine-capture --until-end --mp4 vellumine.mp4 --video-height 1080

# The README's picture, doc/screenshot.png: a frame the capture tool takes
# (dist/CMakeLists.txt says which), made again after a scene changes.
screenshot: build
	@cmake --build $(BUILD) -j $(JOBS) --target vellumine-screenshot
	cp $(BUILD)/dist/screenshots/vellumine-*.png doc/screenshot.png

# `make install` (PREFIX=/usr/local, DESTDIR honoured) and `make deb`
# (build/vellumine_<version>_amd64.deb). cmake --install reads DESTDIR from
# the environment.
.PHONY: install deb
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	cd $(BUILD) && cpack -G DEB

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WEB_BUILD)
