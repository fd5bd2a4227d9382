; A PC expansion ROM as a DOS executable for plovan: the load image starts
; with the ROM signature, leaves byte 2 for the size and puts the entry that
; the BIOS calls at offset 3. The entry writes one line to the QEMU debug
; console (port E9h) and returns. The 99h AAh pair after the code is the
; marker that "/T" trims at.
;
;   nasm -f bin -o OPTROM.EXE debugcon_rom.asm

        bits    16

        section header start=0
header_start:
        db      "MZ"
        dw      file_size % 512         ; bytes in the last 512-byte page
        dw      (file_size + 511) / 512 ; pages in the file
        dw      0                       ; relocation items: none
        dw      512 / 16                ; header size in paragraphs
        dw      0, 0FFFFh               ; minimum and maximum extra memory
        dw      0, 0                    ; SS, SP
        dw      0                       ; checksum
        dw      init, 0                 ; IP, CS
        dw      1Ch                     ; relocation table offset
        dw      0                       ; overlay number
        times   512 - ($ - header_start) db 0

        section image follows=header vstart=0
image_start:
        db      55h, 0AAh
        db      0                       ; size in 512-byte blocks, set by "/S"

init:
        push    ax
        push    dx
        push    si
        mov     si, message
        mov     dx, 0E9h
.next:
        mov     al, [cs:si]
        inc     si
        test    al, al
        jz      .done
        out     dx, al
        jmp     .next
.done:
        pop     si
        pop     dx
        pop     ax
        retf

message:
        db      "plovan option ROM ran", 13, 10, 0

        db      99h, 0AAh
image_end:

file_size equ 512 + (image_end - image_start)
