# The contract suites: one per platform seam, written once and built into the platform tests of
# every system, each against that system's backend with that system's stages.
set(CONTRACT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CONTRACT_SUITES
    ${CONTRACT_DIR}/AppendFileContract.cpp
    ${CONTRACT_DIR}/DevicesContract.cpp
    ${CONTRACT_DIR}/RegistryContract.cpp
    ${CONTRACT_DIR}/SocketsContract.cpp
    ${CONTRACT_DIR}/SpoolerContract.cpp
    ${CONTRACT_DIR}/UntypedFileContract.cpp
)
set(CONTRACT_POSIX_STAGES
    ${CONTRACT_DIR}/posix/DeviceStage.cpp
    ${CONTRACT_DIR}/posix/FileStage.cpp
    ${CONTRACT_DIR}/posix/RegistryStage.cpp
    ${CONTRACT_DIR}/posix/SocketStage.cpp
    ${CONTRACT_DIR}/posix/SpoolerStage.cpp
)
set(CONTRACT_WIN32_STAGES
    ${CONTRACT_DIR}/win32/DeviceStage.cpp
    ${CONTRACT_DIR}/win32/FileStage.cpp
    ${CONTRACT_DIR}/win32/RegistryStage.cpp
    ${CONTRACT_DIR}/win32/SocketStage.cpp
    ${CONTRACT_DIR}/win32/SpoolerStage.cpp
)
