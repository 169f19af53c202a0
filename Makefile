# The two everyday commands: `make run` and `make test`.
# Both first install any missing Debian package (scripts/install-deps.sh).

JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD    ?= build-san
CMAKE_FLAGS += -DSNOWMERE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD    ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
DEPS     ?= base
PREFIX   ?= /usr/local
CMAKE_FLAGS += -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all deps configure build test bench run clean install uninstall deb windows-setup

all: build

deps:
	@scripts/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The tests also run the saver inside the real XScreenSaver daemon.
test: DEPS += xscreensaver
# The Linux tests first, then the Windows build's under Wine; a failure of
# one does not hide the other's results.
test: build
	@rc=0; (cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || rc=1; \
	$(MAKE) --no-print-directory test-windows || rc=1; exit $$rc

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSNOWMERE_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*/*_bench; do echo "== $$b"; $$b --benchmark_repetitions=9 --benchmark_report_aggregates_only=true; done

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
	rm -rf build build-san build-bench $(WINBUILD) out

# Windows: Snowmere.scr and hollymark.exe cross-built with MinGW-w64, linked
# statically (no runtime DLL to ship), copied to out/windows/.
WINBUILD ?= build-win
.PHONY: windows windows-configure test-windows

windows-configure:
	@scripts/install-deps.sh base windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSNOWMERE_BENCH=OFF >/dev/null

windows: windows-configure
	@cmake --build $(WINBUILD) -j $(JOBS) --target snowmere hollymark
	@mkdir -p out/windows
	@cp $(WINBUILD)/saver/shell/Snowmere.scr $(WINBUILD)/hollymark/hollymark.exe out/windows/
	@echo "out/windows: Snowmere.scr hollymark.exe"

# The Windows build's tests under Wine: a fresh prefix and a private Xvfb.
test-windows: windows-configure
	@cmake --build $(WINBUILD) -j $(JOBS)
	@scripts/wine-test.sh $(WINBUILD) -j $(JOBS)

# Installers. `make deb`: out/snowmere_<version>_amd64.deb (CPack's DEB
# generator over the Linux build). `make windows-setup`:
# out/windows/Snowmere-Setup.exe (NSIS over `make windows`).
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target deb
	@mkdir -p out && rm -f out/snowmere_*_amd64.deb
	@cp $(BUILD)/packaging/snowmere_*_amd64.deb out/
	@ls out/snowmere_*_amd64.deb

windows-setup: windows
	@cmake --build $(WINBUILD) -j $(JOBS) --target windows-setup
	@cp $(WINBUILD)/packaging/Snowmere-Setup.exe out/windows/
	@echo "out/windows: Snowmere-Setup.exe"
