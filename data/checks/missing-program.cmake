# SPDX-License-Identifier: MIT
# Fails a test whose program is not installed, naming the package that provides it.
message(FATAL_ERROR "${PROGRAM} was not found when the build was configured: install the "
                    "Debian package ${PACKAGE} and configure again")
