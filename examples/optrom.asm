; A small PC option ROM as a DOS executable that plovan takes:
;
;   nasm -f bin -o OPTROM.EXE examples/optrom.asm
;   build/rom_converter/plovan OPTROM 8 /t /s /c
;
; The file is a 512-byte MZ header without relocation items, then the load
; image, which is the ROM itself: the BIOS finds it by its 55h AAh signature
; and calls offset 3 during the power-on self test. plovan takes the load
; image from offset 512 whatever the header declares, so the header must be
; exactly 512 bytes long.

        bits 16

        section header start=0
        db 'MZ'
        dw (512 + rom_length) % 512         ; bytes in the last 512-byte page
        dw (512 + rom_length + 511) / 512   ; pages in the file
        dw 0                                ; relocation items: none
        dw 512 / 16                         ; header size in paragraphs
        dw 0                                ; minimum extra paragraphs
        dw 0xffff                           ; maximum extra paragraphs
        dw 0, 0                             ; initial SS and SP
        dw 0                                ; checksum
        dw 0, 0                             ; initial IP and CS
        dw 0x1c                             ; relocation table offset
        dw 0                                ; overlay number
        times 512 - ($ - $$) db 0

        ; The load image, addressed from its own first byte, as the ROM is.
        section rom start=512 vstart=0
rom_start:
        db 0x55, 0xaa           ; option ROM signature
        db 0                    ; size in 512-byte blocks: plovan's /S sets it
init:                           ; offset 3, called far by the BIOS
        push ds
        push si
        push ax
        push bx
        push cs
        pop ds
        mov si, greeting
        cld
.next:  lodsb
        or al, al
        jz .done
        mov ah, 0x0e            ; teletype output of AL
        mov bx, 0x0007          ; page 0, light grey
        int 0x10
        jmp .next
.done:  pop bx
        pop ax
        pop si
        pop ds
        retf
greeting:
        db 'Hello from the nasm option ROM', 13, 10, 0
        db 0x99, 0xaa           ; plovan's /T keeps the image up to here
rom_end:

rom_length equ rom_end - rom_start
