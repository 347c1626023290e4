# Sourced by the scripts: installs the Debian packages given that are not installed yet,
# after an apt-get update, with sudo when not run as root.
ensure_packages() {
	local missing=() p
	for p in "$@"; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	local sudo=""
	[ "$(id -u)" -eq 0 ] || sudo="sudo"
	$sudo apt-get update
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Installs what debian/control's Build-Depends name and this machine lacks, as a
# packager does with "apt-get build-dep ./"; build profiles given (nocheck) leave out
# what only the tests need.
ensure_build_deps() {
	local dir=$1 profiles=${2:-}
	(cd "$dir" && dpkg-checkbuilddeps ${profiles:+-P "$profiles"} 2>/dev/null) && return 0
	local sudo=""
	[ "$(id -u)" -eq 0 ] || sudo="sudo"
	$sudo apt-get update
	(cd "$dir" && DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y --no-install-recommends \
		${profiles:+-P "$profiles"} ./)
}
