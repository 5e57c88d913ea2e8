# Pads the linked stub image with zero bytes to exactly LENGTH bytes, the offset at which the appended
# archive begins; fails, naming the size, when the image is larger.
file(SIZE ${IMAGE} size)
if(size GREATER LENGTH)
  message(FATAL_ERROR "the stub image is ${size} bytes, larger than ${LENGTH}")
endif()
file(COPY_FILE ${IMAGE} ${OUTPUT}.part)
execute_process(COMMAND truncate -s ${LENGTH} ${OUTPUT}.part RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pad ${OUTPUT}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "stub image ${size} bytes, padded to ${LENGTH}")
