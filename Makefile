# The two everyday commands: `make run` and `make test`.
# Both first install any missing Debian package (scripts/install-deps.sh).

# No "Entering directory" chatter from the builds below.
MAKEFLAGS += --no-print-directory

# The builds are CMakePresets.json's presets, which name their folders:
# linux (sanitize with SANITIZE=1), windows, bench and fuzz.
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
PRESET   ?= sanitize
else
PRESET   ?= linux
endif
preset_dir = $(shell scripts/preset-dir $(1))
BUILD    := $(call preset_dir,$(PRESET))
WINBUILD := $(call preset_dir,windows)
DEPS     ?= base
PREFIX   ?= /usr/local
CMAKE_FLAGS += -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all deps configure build test bench fuzz run clean install uninstall deb windows-setup windows-msi windows-sign

all: build

deps:
	@scripts/install-deps.sh $(DEPS)

configure: deps
	@scripts/configure-preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Both builds and both platforms' tests (the Windows build's under Wine),
# overlapped; a failure of one does not hide the other's results. The tests
# also run the saver inside the real XScreenSaver daemon. Ends with one line
# per platform: "Linux: N passed, N failed".
test: DEPS += xscreensaver windows
test: deps
	@scripts/test-all.sh $(PRESET) $(JOBS) $(CMAKE_FLAGS)

bench: deps
	@scripts/configure-preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@rm -f $(call preset_dir,bench)/bench/*/*_bench.json
	@for b in $(call preset_dir,bench)/bench/*/*_bench; do echo "== $$b"; $$b --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
	  --benchmark_out=$$b.json --benchmark_out_format=json; done
	@python3 bench/power/power_bench.py $(call preset_dir,bench)/saver/shell/snowmere --build $(BUILD) || true
	@python3 bench/summary.py $(call preset_dir,bench)/bench

# Start-up figures (bench/start/start_bench.py): `snowmere --version`
# against true, and start to first frame against a minimal GL program doing
# one clear and swap (and against the same making one draw of each kind the
# saver's first frame makes), on a private Xvfb; part of `make bench`.
# START_BENCH_ARGS=--realtime: the first frames at a real-time priority, for
# figures near an idle machine's on a busy one.
START_BENCH_ARGS ?=
.PHONY: bench-start
bench: bench-start
bench-start: deps
	@scripts/configure-preset bench >/dev/null
	@cmake --build --preset bench --target snowmere minimal_gl -j $(JOBS)
	@echo "== bench/start"; python3 bench/start/start_bench.py $(call preset_dir,bench)/saver/shell/snowmere \
	  $(call preset_dir,bench)/bench/start/minimal_gl $(START_BENCH_ARGS)

# The fuzz targets under libFuzzer (clang, ASan, UBSan) for FUZZ_SECONDS
# each, starting from the seed corpora; `make test` runs them briefly with GCC.
FUZZ_SECONDS ?= 60
fuzz: DEPS += fuzz
fuzz: deps
	@scripts/configure-preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@f=$(call preset_dir,fuzz)/tests/fuzz; for t in store xscreensaver; do echo "== fuzz_$$t"; \
	  cp -r tests/fuzz/corpus/$$t $$f/corpus/ 2>/dev/null || true; \
	  $$f/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) $$f/corpus/$$t || exit 1; done

# Build the saver and start it in interactive mode (Escape ends it). Without
# a display it runs for a few seconds in a private Xvfb and saves a screenshot.
run: configure
	@cmake --build $(BUILD) --target snowmere -j $(JOBS)
	@scripts/run-saver.sh $(BUILD)/saver/shell/snowmere

# make install [PREFIX=/usr/local] [DESTDIR=staging]
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Removes what the last install put there (install_manifest.txt).
uninstall:
	@DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

clean:
	rm -rf $(foreach p,linux sanitize bench fuzz windows,$(call preset_dir,$(p))) out

# Windows: Snowmere.scr and hollymark.exe cross-built with MinGW-w64, linked
# statically (no runtime DLL to ship), stripped into out/windows/ (the very
# files the installers pack); their symbols go to out/windows/symbols/ (in
# gdb: symbol-file NAME.debug; each program's debug link names its file and
# checks it by CRC).
WINTOOLS ?= x86_64-w64-mingw32-
.PHONY: windows windows-configure test-windows

windows-configure:
	@scripts/install-deps.sh base windows
	@scripts/configure-preset windows >/dev/null

windows: windows-configure
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-programs
	@mkdir -p out/windows/symbols
	@set -e; for n in Snowmere.scr hollymark.exe; do \
	  cp $(WINBUILD)/packaging/dist/$$n out/windows/; \
	  cp $(WINBUILD)/packaging/dist/symbols/$$n.debug out/windows/symbols/; \
	  echo "out/windows/$$n: $$(stat -c %s out/windows/$$n) bytes shipped"; \
	done

# The Windows build's tests under Wine: a fresh prefix and a private Xvfb.
test-windows: windows-configure
	@cmake --build $(WINBUILD) -j $(JOBS)
	@scripts/wine-test.sh $(WINBUILD) -j $(JOBS)

# Installers. `make deb`: out/snowmere_<version>_amd64.deb (CPack's DEB
# generator over the Linux build). `make windows-setup`:
# out/windows/Snowmere-Setup.exe (NSIS over `make windows`) and its winget
# manifest in out/windows/winget/. `make
# windows-msi`: out/windows/Snowmere.msi (every user) and Snowmere-User.msi
# (the current user), built with wixl.
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target deb
	@mkdir -p out && rm -f out/snowmere_*_amd64.deb
	@cp $(BUILD)/packaging/snowmere_*_amd64.deb out/
	@ls out/snowmere_*_amd64.deb

windows-setup: windows
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-setup windows-winget
	@cp $(WINBUILD)/packaging/Snowmere-Setup.exe out/windows/
	@rm -rf out/windows/winget && cp -r $(WINBUILD)/packaging/winget out/windows/
	@echo "out/windows: Snowmere-Setup.exe, winget/ (its winget manifest)"

windows-msi: windows
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-msi
	@cp $(WINBUILD)/packaging/Snowmere.msi $(WINBUILD)/packaging/Snowmere-User.msi out/windows/
	@echo "out/windows: Snowmere.msi Snowmere-User.msi"

# Signed release files in out/windows/ (scripts/windows-sign.sh: the
# certificate and key come from the environment). The programs are signed
# before the setup and the MSIs pack them, then those are signed in turn.
# Without a certificate every step says it is skipped.
windows-sign: windows
	@scripts/windows-sign.sh $(WINBUILD)/packaging/dist/Snowmere.scr $(WINBUILD)/packaging/dist/hollymark.exe
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-setup windows-msi
	@scripts/windows-sign.sh $(WINBUILD)/packaging/Snowmere-Setup.exe $(WINBUILD)/packaging/Snowmere.msi \
	  $(WINBUILD)/packaging/Snowmere-User.msi
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-winget
	@cp $(WINBUILD)/packaging/dist/Snowmere.scr $(WINBUILD)/packaging/dist/hollymark.exe \
	  $(WINBUILD)/packaging/Snowmere-Setup.exe $(WINBUILD)/packaging/Snowmere.msi \
	  $(WINBUILD)/packaging/Snowmere-User.msi out/windows/
	@rm -rf out/windows/winget && cp -r $(WINBUILD)/packaging/winget out/windows/
	@echo "out/windows: Snowmere.scr hollymark.exe Snowmere-Setup.exe Snowmere.msi Snowmere-User.msi winget/"
